#include "settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string_view>
#include <vector>

#include "core/log.hpp"
#include "core/paths.hpp"
#include "support/colliding_keys.hpp"
#include "support/cpu_clock.hpp"
#include "support/test_folder.hpp"

namespace vondrel {
namespace {

namespace fs = std::filesystem;
using test::FreshTestFolder;

#ifdef _WIN32
constexpr const char* SEP = "\\";
#else
constexpr const char* SEP = "/";
#endif

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = FreshTestFolder("vondrel-settings");
  }
  void TearDown() override { fs::remove_all(root); }
  void write(const fs::path& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << text;
  }
  static std::vector<std::string> keysOf(const SettingsTable& table) {
    std::vector<std::string> keys;
    for (const auto& [name, config] : table) keys.push_back(name);
    std::sort(keys.begin(), keys.end());
    return keys;
  }

  fs::path root;
};

TEST_F(SettingsTest, EveryIniFileUnderTheRootIsReadUnderItsRelativeName) {
  write("window.ini", "[display]\nwidth = 800\n");
  write("upper.INI", "[x]\ny = 1\n");  // the extension test is case-sensitive
  write("notes.txt", "[x]\ny = 1\n");
  write("audio/mixer.ini", "volume = 0.5\n");
  write("audio/deep/er.ini", "[a]\nb = c\n");
  write("folder.ini/inner.ini", "k = v\n");  // a directory is entered whatever its name
  write("broken.ini", "[ok]\nkept = yes\n[unterminated\nlost = yes\n");
  // Links are neither read nor entered (creating them may need privileges on Windows).
  std::error_code ec;
  fs::create_directory_symlink(root / "audio", root / "linkdir", ec);
  fs::create_symlink(root / "window.ini", root / "alias.ini", ec);

  SettingsTable table = loadAllConfig(root);
  std::vector<std::string> expected = {std::string("audio") + SEP + "deep" + SEP + "er",
                                       std::string("audio") + SEP + "mixer", "broken",
                                       std::string("folder.ini") + SEP + "inner", "window"};
  EXPECT_EQ(keysOf(table), expected);
  EXPECT_EQ(table["window"].value("display", "width"), "800");
  EXPECT_EQ(table[std::string("audio") + SEP + "mixer"].value("", "volume"), "0.5");
  EXPECT_EQ(table[std::string("audio") + SEP + "deep" + SEP + "er"].value("a", "b"), "c");
  // A syntax error keeps what came before it.
  const Config& broken = table["broken"];
  EXPECT_EQ(broken.value("ok", "kept"), "yes");
  EXPECT_EQ(broken.size(), 1u);
}

TEST_F(SettingsTest, AnEmptyRootGivesAnEmptyTableAndAMissingOneAnOSError) {
  EXPECT_TRUE(loadAllConfig(root).empty());
  try {
    loadAllConfig(root / "missing");
    FAIL() << "nothing raised";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "OSError");
#ifndef _WIN32
    EXPECT_EQ(e.message(), std::strerror(ENOENT));
#else
    EXPECT_FALSE(e.message().empty());
#endif
  }
}

// Names from the folder's listing cost the same whatever their hashes: files whose names all share
// one value of the standard library's string hash read as fast as as many files whose names, of the
// same length, do not. A hashed table walked every name before each new one.
TEST_F(SettingsTest, FilesWhoseNamesShareAHashReadAsFastAsOthers) {
  // In folders of 100, since Wine looks through a folder's every name to create a file in it.
  constexpr size_t FOLDERS = 160, PER_FOLDER = 100, COUNT = FOLDERS * PER_FOLDER;
#ifdef _WIN32
  // Printable ASCII that a file name may hold: some 7,000 tries a name, fast enough optimised.
  std::string forbidden = "\"*/:<>?\\|";
  for (int b = 0; b < 256; ++b)
    if (b <= ' ' || b >= 0x7F) forbidden += char(b);
#else
  const std::string forbidden("/\0", 2);
#endif
  std::vector<std::string> colliding, plain;
  for (size_t f = 0; f < FOLDERS; ++f) {
    char folder[9];  // one 8-byte word: "d" and six digits, then the separator
    std::snprintf(folder, sizeof folder, "d%06zu%s", f, SEP);
    fs::create_directories(root / "hostile" / folder);
    fs::create_directories(root / "ordinary" / folder);
    for (std::string& name : test::CollidingKeys(PER_FOLDER, forbidden, folder)) {
      plain.push_back(name.substr(0, 16) + "abcdefgh");
      colliding.push_back(std::move(name));
    }
  }
  test::ExpectOneHash(colliding);
  for (size_t i = 0; i < COUNT; ++i) {
    std::ofstream(root / "hostile" / (colliding[i] + ".ini"), std::ios::binary) << "k = 1\n";
    std::ofstream(root / "ordinary" / (plain[i] + ".ini"), std::ios::binary) << "k = 1\n";
  }
  // The fastest of up to three runs, so that a moment of contention weighs on neither; a run within
  // the limit ends the runs.
  auto cpuSeconds = [&](const fs::path& folder, double limit) {
    double best = 1e9;
    for (int run = 0; run < 3 && best >= limit; ++run) {
      SettingsTable table;
      best = std::min(best, test::CpuSecondsOf([&] { table = loadAllConfig(folder); }));
      EXPECT_EQ(table.size(), COUNT);
    }
    return best;
  };
  // Windows counts a thread's time in clock ticks (15.6 ms; 10 ms under Wine), so either read may be a
  // tick off; the slack covers three ticks and stays far below what a hashed table takes.
  constexpr double SLACK_SECONDS = 0.05;
  const double ordinarySeconds = cpuSeconds(root / "ordinary", 0);
  const double hostileSeconds = cpuSeconds(root / "hostile", 5 * ordinarySeconds + SLACK_SECONDS);
  // Measured 0.45-0.61 s for both unoptimised on a busy machine, the same within noise (2.0-2.1 s
  // under Wine); a hashed table took 6.5 s for the colliding names against 0.61 s for the others.
  EXPECT_LT(hostileSeconds, 5 * ordinarySeconds + SLACK_SECONDS) << "ordinary names: " << ordinarySeconds << " s";
}

TEST(Settings, TheRootIsTheExecutablesDirectoryAndStartUpFiltersToWarnings) {
  fs::path configured = configRoot();
  EXPECT_TRUE(configured.is_absolute());
  EXPECT_TRUE(fs::equivalent(configured, ExecutableDir()));
  EXPECT_EQ(getFile(std::string("levels") + SEP + "one"), configured / "levels" / "one.ini");

  SetLogFilter(LogLevel::lvlAll);
  initSettings();
  EXPECT_EQ(LogFilter(), LogLevel::lvlWarn);
  EXPECT_EQ(allsettings, loadAllConfig());
  SetLogFilter(LogLevel::lvlAll);
}

}  // namespace
}  // namespace vondrel
