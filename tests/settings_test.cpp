#include "settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "core/log.hpp"
#include "core/paths.hpp"

namespace vondrel {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* SEP = "\\";
#else
constexpr const char* SEP = "/";
#endif

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::temp_directory_path() /
           (std::string("vondrel-settings-") + info->name() + "-" + std::to_string(std::random_device{}()));
    fs::remove_all(root);
    fs::create_directories(root);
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
