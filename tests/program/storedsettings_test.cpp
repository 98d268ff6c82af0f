// The game's stored settings: reading them at start-up (with the edited and damaged stores a player may
// leave behind), the volume and game-speed steps and what they store.
#include "game/storedsettings.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio.hpp"
#include "core/imagetypes.hpp"
#include "core/paths.hpp"
#include "core/utils.hpp"
#include "game/globals.hpp"
#include "support/cpu_clock.hpp"
#include "support/environment.hpp"
#include "support/sanitizer.hpp"

namespace quorvath {
namespace {

namespace fs = std::filesystem;
using vondrel::StorageType;

// How often text occurs in a report.
int count(const std::string& report, const std::string& text) {
  int found = 0;
  for (size_t at = report.find(text); at != std::string::npos; at = report.find(text, at + 1)) ++found;
  return found;
}

// Both stores in a fresh folder: the system store directly in it, the user store under its "data".
class StoredSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    folder = fs::temp_directory_path() / ("quorvath-settings-" + std::to_string(stamp));
    fs::remove_all(folder);
    fs::create_directories(folder / "data");
    // The user's data folder on either system.
    environment.Set("XDG_DATA_HOME", folder / "data");
    environment.Set("APPDATA", folder / "data");
    vondrel::resetStorage(folder);
    vondrel::initAudioModule();
    volume = MAX_VOLUME;
    difficulty = 1.0;
  }
  void TearDown() override {
    vondrel::resetStorage();
    fs::remove_all(folder);
  }

  fs::path userStore() const { return folder / "data" / vondrel::AppName() / "storage.db"; }

  // Starts the next "run": the stores are opened afresh.
  static void restart() { vondrel::resetStorage(vondrel::path(StorageType::SystemStorage).parent_path()); }

  fs::path folder;
  vondrel::test::ScopedEnvironment environment;
};

TEST_F(StoredSettingsTest, StartUpReadsTheStoredRunAndBringsTheVolumeIntoRange) {
  struct Case {
    int64_t stored;
    int volume;
  };
  for (const Case c : {Case{250, 100}, Case{-5, 0}, Case{40, 40}}) {
    SCOPED_TRACE(c.stored);
    storeValue<int64_t>("soundVolume", c.stored, StorageType::SystemStorage);
    readStoredSettings();
    EXPECT_EQ(volume, c.volume);
  }

  struct SpeedCase {
    const char* stored;
    double difficulty;
  };
  for (const SpeedCase c :
       {SpeedCase{"7.5", 2.0}, SpeedCase{"-1.0", 0.1}, SpeedCase{"nan", 1.0}, SpeedCase{"1.7", 1.7}}) {
    SCOPED_TRACE(c.stored);
    storeValue("difficulty", std::stod(c.stored), StorageType::UserStorage);
    readStoredSettings();
    EXPECT_EQ(difficulty, c.difficulty);
  }

  // A run in progress keeps its flag, and a player who has seen the credits is remembered.
  storeValue("isFlawlessRun", true, StorageType::UserStorage);
  storeValue("hasReachedCredits", true, StorageType::UserStorage);
  storeValue("difficulty", 1.5, StorageType::UserStorage);
  storeValue<int64_t>("missed", 4, StorageType::UserStorage);
  readStoredSettings();
  EXPECT_TRUE(isFlawlessRun);
  EXPECT_TRUE(hasReachedCredits);
  EXPECT_EQ(difficulty, 1.5);
  EXPECT_EQ(missed, 4);
}

TEST_F(StoredSettingsTest, ADamagedUserStoreGivesDefaultsAndIsLeftAsItWas) {
  fs::create_directories(userStore().parent_path());
  const std::string junk(4096, 'x');
  std::ofstream(userStore(), std::ios::binary) << junk;
  storeValue<int64_t>("soundVolume", 30, StorageType::SystemStorage);
  isFlawlessRun = true;
  missed = 9;

  ::testing::internal::CaptureStderr();
  readStoredSettings();
  storeCounters();
  storeValue("difficulty", 1.2, StorageType::UserStorage);
  const std::string errors = ::testing::internal::GetCapturedStderr();

  // The system store still works; the user's values fall back to their defaults.
  EXPECT_EQ(volume, 30);
  EXPECT_FALSE(isFlawlessRun);
  EXPECT_EQ(missed, 0);
  EXPECT_EQ(difficulty, 1.0);
  // A line naming the store for the failed reads, and one for every failed write: each is a change lost.
  EXPECT_NE(errors.find("the user store"), std::string::npos) << errors;
  EXPECT_EQ(count(errors, "cannot be read"), 1) << errors;
  EXPECT_EQ(count(errors, "cannot be written"), 3) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 4) << errors;
  std::ifstream in(userStore(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
}

// Once a user store whose shelf was an endless view kept the game from ever starting; one whose schema
// took seconds to parse delayed every load and store. Each now costs the start-up one look at most.
TEST_F(StoredSettingsTest, AHostileUserStoreGivesDefaultsAtOnceAndIsLeftAsItWas) {
  const std::string shelf = "CREATE TABLE shelf (key TEXT NOT NULL UNIQUE, value TEXT NOT NULL); ";
  // The most schema SQLite reads before the statement bound stops it: 150 tables with CHECK lists of
  // 1,000 bytes, the longest the limits let it parse.
  std::string lists = shelf;
  for (int i = 0; i < 150; ++i) {
    std::string table = "CREATE TABLE t" + std::to_string(i) + "(a, CHECK (a IN (a";
    while (table.size() < 996) table += ",a";
    lists += table + "))); ";
  }
  struct Case {
    const char* name;
    std::string sql;
  };
  const Case cases[] = {
      {"endless view",
       "CREATE VIEW shelf(key, value) AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r)"
       " SELECT 'missed', n FROM r"},
      {"the most schema SQLite reads", lists},
  };
  // CPU seconds the start-up's store calls may take: five times the most measured in the test build,
  // 0.03 s natively (Debian's SQLite), 0.16 s under Wine (SQLite built with the test build's flags) and
  // 0.23 s under AddressSanitizer (whose allocator serves SQLite's every allocation).
#ifdef _WIN32
  const double START_SECONDS = 0.8;
#else
  const double START_SECONDS = vondrel::test::UNDER_ADDRESS_SANITIZER ? 1.2 : 0.15;
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    fs::remove_all(userStore().parent_path());
    fs::create_directories(userStore().parent_path());
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(vondrel::PathToUtf8(userStore()).c_str(), &connection), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(connection, c.sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(connection);
    auto bytes = [&] {
      std::ifstream in(userStore(), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    missed = 9;

    ::testing::internal::CaptureStderr();  // reported once per run: maybe by an earlier test
    // Start-up's reads, and the writes of a level left.
    const double seconds = vondrel::test::CpuSecondsOf([] {
      readStoredSettings();
      storeCounters();
    });
    ::testing::internal::GetCapturedStderr();
    EXPECT_LT(seconds, START_SECONDS);
    EXPECT_EQ(missed, 0);
    EXPECT_TRUE(bytes() == before) << "the file changed";
  }
}

TEST_F(StoredSettingsTest, AValueOfTheWrongKindReadsAsItsDefault) {
  storeValue("soundVolume", true, StorageType::SystemStorage);
  ::testing::internal::CaptureStderr();
  readStoredSettings();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(volume, MAX_VOLUME);
}

TEST_F(StoredSettingsTest, VolumeStepsStayWithin0To100AndSetTheMasterLevel) {
  volume = 90;
  volumeUp();
  EXPECT_EQ(volume, 100);
  EXPECT_EQ(vondrel::mixer->level, 1.0f);
  volumeUp();  // at the top: stores 100 again
  EXPECT_EQ(loadStored<int64_t>("soundVolume", -1, StorageType::SystemStorage), 100);
  volume = 10;
  volumeDown();
  volumeDown();
  EXPECT_EQ(volume, 0);
  EXPECT_EQ(vondrel::mixer->level, 0.0f);
  EXPECT_EQ(loadStored<int64_t>("soundVolume", -1, StorageType::SystemStorage), 0);
  volume = 70;
  applyVolume();
  EXPECT_FLOAT_EQ(vondrel::mixer->level, 0.7f);
}

TEST_F(StoredSettingsTest, GameSpeedStepsInFloat64WithExactLimits) {
  for (int i = 0; i < 3; ++i) gameSpeedUp();
  EXPECT_EQ(difficulty, 1.3000000000000003);
  // Stored with 16 significant digits, it reads back as 1.3.
  EXPECT_EQ(loadStored("difficulty", 0.0, StorageType::UserStorage), 1.3);
  EXPECT_EQ(difficultyText.text, U"");  // no settings screen yet: nothing shown, nothing broken
  for (int i = 0; i < 20; ++i) gameSpeedUp();
  EXPECT_EQ(difficulty, 2.0);
  for (int i = 0; i < 30; ++i) gameSpeedDown();
  EXPECT_EQ(difficulty, 0.1);
  EXPECT_EQ(loadStored("difficulty", 0.0, StorageType::UserStorage), 0.1);
}

TEST_F(StoredSettingsTest, ANewRunCountsFromZeroAndAContinuedRunKeepsItsCounters) {
  struct Case {
    bool continued;
    int64_t missed, bounced;
    bool flawless;
  };
  for (const Case c : {Case{true, 3, 7, false}, Case{false, 0, 0, true}}) {
    SCOPED_TRACE(c.continued ? "continued" : "new");
    // The stored run so far: 3 balls missed, 7 bounces, a life lost.
    storeValue<int64_t>("missed", 3, StorageType::UserStorage);
    storeValue<int64_t>("bounced", 7, StorageType::UserStorage);
    storeValue("isFlawlessRun", false, StorageType::UserStorage);
    readStoredSettings();
    beginRun(c.continued);
    EXPECT_EQ(missed, c.missed);
    EXPECT_EQ(bounced, c.bounced);
    EXPECT_EQ(isFlawlessRun, c.flawless);
    // What the next start reads, should the player quit before the first win.
    restart();
    EXPECT_EQ(loadStored<int64_t>("missed", -1, StorageType::UserStorage), c.missed);
    EXPECT_EQ(loadStored<int64_t>("bounced", -1, StorageType::UserStorage), c.bounced);
  }
}

TEST_F(StoredSettingsTest, ContinueResumesThePausedLevelAsEscapeDoes) {
  vondrel::InitImageTypes();
  loadFont();
  // The process has one mixer: another test may have made a track already.
  for (const auto& [track, level] : {std::pair{"background", 0.1f}, std::pair{"board", 0.0f}}) {
    if (!vondrel::mixer->tracks.contains(track)) vondrel::AddTrack(*vondrel::mixer, track, level);
    vondrel::SetLevel(*vondrel::mixer, track, level);
  }
  pauseMenu = createPauseMenu();
  setVisible(pauseMenu, true);
  pause = true;
  pauseMenu.buttons.at(0).action();  // "Continue"
  EXPECT_FALSE(pause);
  EXPECT_FALSE(pauseMenu.buttons[0].text.mesh->visible);
  EXPECT_EQ(vondrel::GetLevel(*vondrel::mixer, "background"), 0.3f);
  EXPECT_EQ(vondrel::GetLevel(*vondrel::mixer, "board"), 1.0f);
}

}  // namespace
}  // namespace quorvath
