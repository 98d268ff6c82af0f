#include "storage.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "core/paths.hpp"
#include "core/utils.hpp"
#include "support/expect_error.hpp"

namespace vondrel {
namespace {

namespace fs = std::filesystem;
using test::ExpectError;

constexpr StorageType BOTH[] = {StorageType::SystemStorage, StorageType::UserStorage};

// Both stores in a fresh temporary folder: the system store through the test seam, the user store
// through the environment (XDG_DATA_HOME).
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::temp_directory_path() /
           (std::string("vondrel-storage-") + info->name() + "-" + std::to_string(std::random_device{}()));
    fs::remove_all(root);
    fs::create_directories(root / "system");
    if (const char* old = std::getenv("XDG_DATA_HOME")) savedDataHome = old;
    setenv("XDG_DATA_HOME", (root / "user").c_str(), 1);
    resetStorage(root / "system");
  }
  void TearDown() override {
    resetStorage();
    if (savedDataHome) {
      setenv("XDG_DATA_HOME", savedDataHome->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(root);
  }

  fs::path fileOf(StorageType type) const {
    return type == StorageType::SystemStorage ? root / "system" / "storage.db"
                                              : root / "user" / AppName() / "storage.db";
  }

  // The rows of a table as (key, value) in key order, read with a connection of the test's own.
  std::vector<std::pair<std::string, std::string>> rows(StorageType type, const std::string& table = "shelf") {
    std::vector<std::pair<std::string, std::string>> result;
    sqlite3* c = nullptr;
    EXPECT_EQ(sqlite3_open_v2(fileOf(type).c_str(), &c, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    std::string sql = "SELECT key, value FROM " + table + " ORDER BY key";
    EXPECT_EQ(sqlite3_prepare_v2(c, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
    while (sqlite3_step(s) == SQLITE_ROW) {
      auto column = [&](int i) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
      };
      result.emplace_back(column(0), column(1));
    }
    sqlite3_finalize(s);
    sqlite3_close(c);
    return result;
  }

  void execute(StorageType type, const std::string& sql) {
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(fileOf(type).c_str(), &c), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
    sqlite3_close(c);
  }

  fs::path root;
  std::optional<std::string> savedDataHome;
};

using Rows = std::vector<std::pair<std::string, std::string>>;

TEST_F(StorageTest, ValuesRoundTripAsJsonTextWithDefaultsForUnknownKeys) {
  for (StorageType type : BOTH) {
    SCOPED_TRACE(StorageTypeName(type));
    EXPECT_EQ(Load("level", 7, "shelf", type), 7);
    EXPECT_EQ(Load("volume", 0.25, "shelf", type), 0.25);
    EXPECT_EQ(Load("fullscreen", true, "shelf", type), true);
    EXPECT_EQ(rows(type), Rows{}) << "a read leaves the table empty";

    Store("level", 3, "shelf", type);
    EXPECT_EQ(Load("level", 7, "shelf", type), 3);
    Store("level", 5, "shelf", type);
    EXPECT_EQ(Load("level", 7, "shelf", type), 5);
    Store("volume", 1.0, "shelf", type);
    EXPECT_EQ(Load("volume", 0.25, "shelf", type), 1.0);
    Store("speed", 0.1, "shelf", type);
    EXPECT_EQ(Load("speed", 2.0, "shelf", type), 0.1);
    Store("fullscreen", false, "shelf", type);
    EXPECT_EQ(Load("fullscreen", true, "shelf", type), false);
    Store("seen", true, "shelf", type);
    EXPECT_EQ(Load("seen", false, "shelf", type), true);
    Store("misses", int64_t{-9007199254740993}, "shelf", type);
    EXPECT_EQ(Load("misses", int64_t{0}, "shelf", type), int64_t{-9007199254740993});

    EXPECT_EQ(rows(type), (Rows{{"fullscreen", "false"},
                                {"level", "5"},
                                {"misses", "-9007199254740993"},
                                {"seen", "true"},
                                {"speed", "0.1"},
                                {"volume", "1.0"}}));
  }
}

TEST_F(StorageTest, TheStoresAreSeparateFilesInTheirOwnPlaces) {
  EXPECT_EQ(path(StorageType::SystemStorage), fileOf(StorageType::SystemStorage));
  EXPECT_FALSE(fs::exists(root / "user"));
  EXPECT_EQ(path(StorageType::UserStorage), fileOf(StorageType::UserStorage));
  EXPECT_TRUE(fs::is_directory(root / "user" / AppName())) << "the user folder is made with its parents";
  EXPECT_EQ(AppName(), "service_tests");

  Store("level", 2, "shelf", StorageType::UserStorage);
  EXPECT_EQ(Load("level", 0, "shelf", StorageType::SystemStorage), 0);
  EXPECT_EQ(Load("level", 0, "shelf", StorageType::UserStorage), 2);
  EXPECT_TRUE(fs::exists(fileOf(StorageType::SystemStorage)));

  resetStorage();
  EXPECT_EQ(path(StorageType::SystemStorage), ExecutableDir() / "storage.db");
}

TEST_F(StorageTest, KeysAreTextNeverSql) {
  const std::string keys[] = {
      "it's", "say \"hi\"", "x' OR '1'='1",         "k', '1'); DROP TABLE shelf; --",
      "?",    "",           "\xC3\xA4\xE2\x82\xAC", std::string("nul\0inside", 10),
  };
  for (size_t i = 0; i < std::size(keys); ++i)
    Store(keys[i], static_cast<int>(i) + 100, "shelf", StorageType::UserStorage);
  Rows expected;
  for (size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(keys[i]);
    EXPECT_EQ(Load(keys[i], -1, "shelf", StorageType::UserStorage), static_cast<int>(i) + 100);
    expected.emplace_back(keys[i], std::to_string(i + 100));
  }
  std::sort(expected.begin(), expected.end());
  Rows stored = rows(StorageType::UserStorage);
  std::sort(stored.begin(), stored.end());  // SQLite orders by its own collation
  EXPECT_EQ(stored, expected);
}

TEST_F(StorageTest, TablesAreCreatedOnDemandWithTheirLayoutAndNamesMustBeIdentifiers) {
  Store("a", 1, "progress_2", StorageType::SystemStorage);
  EXPECT_EQ(rows(StorageType::SystemStorage, "progress_2"), (Rows{{"a", "1"}}));

  // The create statement runs before every use, so a table dropped behind the store's back returns.
  execute(StorageType::SystemStorage, "DROP TABLE progress_2");
  EXPECT_EQ(Load("a", 9, "progress_2", StorageType::SystemStorage), 9);
  EXPECT_EQ(rows(StorageType::SystemStorage, "progress_2"), Rows{});

  sqlite3* c = nullptr;
  ASSERT_EQ(sqlite3_open(fileOf(StorageType::SystemStorage).c_str(), &c), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(c, "SELECT sql FROM sqlite_schema WHERE name = 'progress_2'", -1, &s, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
               "CREATE TABLE progress_2 (\n    key TEXT NOT NULL UNIQUE,\n    value TEXT NOT NULL\n  )");
  sqlite3_finalize(s);
  sqlite3_close(c);

  for (const char* table : {"", "1st", "shelf; DROP TABLE progress_2", "she lf", "\"shelf\"", "sh-elf"}) {
    SCOPED_TRACE(table);
    ExpectError([&] { Store("a", 1, table, StorageType::SystemStorage); }, "DbError",
                std::string("invalid table name: ") + table);
    ExpectError([&] { Load("a", 1, table, StorageType::SystemStorage); }, "DbError",
                std::string("invalid table name: ") + table);
  }
  EXPECT_EQ(Load("a", 9, "progress_2", StorageType::SystemStorage), 9) << "the table survived";
}

TEST_F(StorageTest, BrokenDatabasesRaiseDbErrorWithSqlitesMessage) {
  std::ofstream(fileOf(StorageType::SystemStorage), std::ios::binary) << std::string(4096, 'z');
  ExpectError([] { Load("level", 0, "shelf", StorageType::SystemStorage); }, "DbError", "file is not a database");

  resetStorage(root / "no" / "such" / "folder");
  ExpectError([] { Store("level", 1, "shelf", StorageType::SystemStorage); }, "DbError",
              "unable to open database file");

  // A stored text that is no value of the requested type is the JSON reader's error.
  Store("level", 1, "shelf", StorageType::UserStorage);
  execute(StorageType::UserStorage, "UPDATE shelf SET value = 'one' WHERE key = 'level'");
  try {
    Load("level", 0, "shelf", StorageType::UserStorage);
    FAIL() << "nothing raised";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "JsonError");
  }
}

}  // namespace
}  // namespace vondrel
