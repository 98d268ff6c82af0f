#include "storage.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "core/paths.hpp"
#include "core/utils.hpp"
#include "support/environment.hpp"
#include "support/expect_error.hpp"
#include "support/log_capture.hpp"
#include "support/xvfb.hpp"  // Required for: RunTool

namespace vondrel {
namespace {

namespace fs = std::filesystem;
using test::ExpectError;

constexpr StorageType BOTH[] = {StorageType::SystemStorage, StorageType::UserStorage};

// The variable that names the user's application-data directory.
#ifdef _WIN32
const std::string USER_DATA_VARIABLE = "APPDATA";
#else
const std::string USER_DATA_VARIABLE = "XDG_DATA_HOME";
#endif

// The path as the Unix side sees it: itself natively; under Wine what Wine maps it to; nothing on
// Windows itself.
std::optional<std::string> unixPath(const fs::path& p) {
#ifdef _WIN32
  using WineUnixName = char*(__cdecl*)(const wchar_t*);
  auto toUnix = reinterpret_cast<WineUnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (toUnix == nullptr) return std::nullopt;
  char* name = toUnix(p.c_str());
  if (name == nullptr) return std::nullopt;
  std::string result = name;
  HeapFree(GetProcessHeap(), 0, name);
  return result;
#else
  return p.string();
#endif
}

// Turns the write protection of a file or folder on or off: the read-only attribute on Windows,
// permissions on Linux; and, where the file system has it, the immutable flag, which holds for root
// too (and so under Wine, which runs as the Unix user). The flag also bars attribute changes: it is
// set last and cleared first.
void setReadOnly(const fs::path& p, bool on) {
  std::optional<std::string> unixName = unixPath(p);
  if (!on && unixName) test::RunTool({"chattr", "-i", *unixName});
#ifdef _WIN32
  SetFileAttributesW(p.c_str(), on ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
#else
  const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(p, write, on ? fs::perm_options::remove : fs::perm_options::add);
#endif
  if (on && unixName) test::RunTool({"chattr", "+i", *unixName});
}

// Whether this process can still write to the file or create a file in the folder.
bool writable(const fs::path& p) {
  if (!fs::is_directory(p)) return std::ofstream(p, std::ios::binary | std::ios::app).is_open();
  fs::path probe = p / "probe";
  bool made = std::ofstream(probe).is_open();
  std::error_code ignored;
  fs::remove(probe, ignored);
  return made;
}

// Write protection on a list of paths for the life of the object.
class ReadOnly {
 public:
  explicit ReadOnly(std::vector<fs::path> paths) : paths_(std::move(paths)) {
    for (const auto& p : paths_) setReadOnly(p, true);
  }
  ~ReadOnly() {
    for (const auto& p : paths_) setReadOnly(p, false);
  }
  bool holds() const {
    return std::none_of(paths_.begin(), paths_.end(), [](const fs::path& p) { return writable(p); });
  }

 private:
  std::vector<fs::path> paths_;
};

// Both stores in a fresh temporary folder: the system store through the test seam, the user store
// through the environment.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::temp_directory_path() /
           (std::string("vondrel-storage-") + info->name() + "-" + std::to_string(std::random_device{}()));
    fs::remove_all(root);
    fs::create_directories(root / "system");
    originalUserData = test::ScopedEnvironment::Get(USER_DATA_VARIABLE);
    environment.Set(USER_DATA_VARIABLE, root / "user");
    resetStorage(root / "system");
  }
  void TearDown() override {
    resetStorage();
    fs::remove_all(root);
  }

  fs::path userDir() const { return *test::ScopedEnvironment::Get(USER_DATA_VARIABLE); }

  fs::path fileOf(StorageType type) const {
    return type == StorageType::SystemStorage ? root / "system" / "storage.db"
                                              : userDir() / PathFromUtf8(AppName()) / "storage.db";
  }

  // A connection of the test's own; SQLite takes file names as UTF-8.
  static sqlite3* openDatabase(const fs::path& file, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    sqlite3* c = nullptr;
    EXPECT_EQ(sqlite3_open_v2(PathToUtf8(file).c_str(), &c, flags, nullptr), SQLITE_OK) << PathToUtf8(file);
    return c;
  }

  // The rows of a table as (key, value) in key order.
  std::vector<std::pair<std::string, std::string>> rows(StorageType type, const std::string& table = "shelf") {
    std::vector<std::pair<std::string, std::string>> result;
    sqlite3* c = openDatabase(fileOf(type), SQLITE_OPEN_READONLY);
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
    sqlite3* c = openDatabase(fileOf(type));
    EXPECT_EQ(sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
    sqlite3_close(c);
  }

  fs::path root;
  test::ScopedEnvironment environment;
  test::ScopedEnvironment::Value originalUserData;  // as the test process got it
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
  EXPECT_FALSE(fs::exists(userDir()));
  EXPECT_EQ(path(StorageType::UserStorage), fileOf(StorageType::UserStorage));
  EXPECT_TRUE(fs::is_directory(userDir() / AppName())) << "the user folder is made with its parents";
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

  sqlite3* c = openDatabase(fileOf(StorageType::SystemStorage));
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

}

// Hostile stores: each is refused with its own DbError by Load and by Store, well within the readers'
// budget of 1 s, and the file keeps every byte. A value over the limit is refused when read; a store
// replaces it, as it mends any other bad value.
TEST_F(StorageTest, HostileStoresAreRefusedQuicklyAndLeftUntouched) {
  struct Case {
    const char* name;
    std::string sql;  // makes the store
    std::string loadError;
    std::string storeError;
  };
  const std::string layout = "not a key/value table: shelf";
  const std::string table = "CREATE TABLE shelf (key TEXT NOT NULL UNIQUE, value TEXT NOT NULL";
  const std::string tooBig = "string or blob too big";
  // Each check builds a text of 1,000,000 bytes on every write: seconds of work.
  std::string checks;
  for (int i = 0; i < 2000; ++i) checks += ", CHECK (length(printf('%.*c', 1000000, value)) > 0)";
  const Case cases[] = {
      {"endless recursive view",
       "CREATE VIEW shelf(key, value) AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r)"
       " SELECT 'level', n FROM r",
       layout, layout},
      {"view of a 200 MB value", "CREATE VIEW shelf(key, value) AS SELECT 'level', zeroblob(200000000)", layout,
       layout},
      {"trigger that inserts for ever", table + "); CREATE TRIGGER grow AFTER INSERT ON shelf"
                                                " BEGIN INSERT INTO shelf SELECT key || 'x', value FROM shelf; END",
       layout, layout},
      {"columns swapped", "CREATE TABLE shelf (value TEXT NOT NULL, key TEXT NOT NULL UNIQUE)", layout, layout},
      {"extra column", table + ", extra TEXT)", layout, layout},
      {"generated value", "CREATE TABLE shelf (key TEXT NOT NULL UNIQUE, value TEXT AS (zeroblob(200000000)))", layout,
       layout},
      {"key not unique", "CREATE TABLE shelf (key TEXT NOT NULL, value TEXT NOT NULL)", layout, layout},
      {"index computed on every write", table + "); CREATE INDEX big ON shelf(printf('%.*c', 1000000, key))", layout,
       layout},
      {"checks that take seconds", table + checks + ")", layout, layout},
      {"definition made by hand", "CREATE TABLE Shelf(KEY text NOT NULL UNIQUE,value text NOT NULL)", "", ""},
      {"value of 2 MB", table + "); INSERT INTO shelf VALUES ('level', printf('%.*c', 2000000, '1'))", tooBig, ""},
  };
  const StorageType user = StorageType::UserStorage;
  const fs::path file = path(user);
  auto bytes = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetStorage(root / "system");
    fs::remove(file);
    execute(user, c.sql);
    const std::string before = bytes();
    auto timed = [&](const std::function<void()>& body, const std::string& error) {
      const auto start = std::chrono::steady_clock::now();
      if (error.empty())
        body();
      else
        ExpectError(body, "DbError", error);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "half the budget";
    };
    timed([&] { EXPECT_EQ(Load("level", 7, "shelf", user), 7); }, c.loadError);
    timed([&] { Store("level", 3, "shelf", user); }, c.storeError);
    if (c.storeError.empty())
      EXPECT_EQ(Load("level", 7, "shelf", user), 3);
    else
      EXPECT_TRUE(bytes() == before) << "the file changed";
  }
}

TEST_F(StorageTest, StoredTextsThatAreNoValueOfTheTypeReadAsTheDefaultWithAWarning) {
  struct Case {
    const char* stored;
    std::function<void()> check;
  };
  const StorageType user = StorageType::UserStorage;
  const Case cases[] = {
      {"one", [&] { EXPECT_EQ(Load("k", 7, "shelf", user), 7); }},
      {"1.5", [&] { EXPECT_EQ(Load("k", 7, "shelf", user), 7); }},
      {"true", [&] { EXPECT_EQ(Load("k", 7, "shelf", user), 7); }},
      {"4294967296", [&] { EXPECT_EQ(Load("k", 7, "shelf", user), 7); }},  // beyond int32
      {"\"0.5\"", [&] { EXPECT_EQ(Load("k", 0.25, "shelf", user), 0.25); }},
      {"[1]", [&] { EXPECT_EQ(Load("k", 0.25, "shelf", user), 0.25); }},
      {"1", [&] { EXPECT_EQ(Load("k", false, "shelf", user), false); }},
      {"tru", [&] { EXPECT_EQ(Load("k", true, "shelf", user), true); }},
      {"{\"a\":", [&] { EXPECT_EQ(Load("k", int64_t{-1}, "shelf", user), -1); }},
  };
  Store("k", 0, "shelf", user);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    execute(user, std::string("UPDATE shelf SET value = '") + c.stored + "' WHERE key = 'k'");
    std::string log = test::CaptureLog(LogLevel::lvlWarn, c.check);
    EXPECT_EQ(log.rfind("WARN Stored value of \"k\" in shelf (UserStorage) ignored: ", 0), 0u) << log;
  }
  // A good value next to the bad one still reads, and a store mends the bad one.
  Store("good", 2, "shelf", user);
  EXPECT_EQ(Load("good", 0, "shelf", user), 2);
  Store("k", 3, "shelf", user);
  EXPECT_EQ(Load("k", 7, "shelf", user), 3);
}

TEST_F(StorageTest, TheUserStoreFallsBackToTheSystemsUsualFolderWhenTheVariableIsUnset) {
#ifdef _WIN32
  // Windows fills APPDATA from the roaming application-data folder, so the variable as the test
  // process got it names the folder the fall-back must find.
  if (!originalUserData) GTEST_SKIP() << "APPDATA was not set for the test, nothing to compare with";
  const fs::path expected = *originalUserData;
#else
  environment.Set("HOME", root / "home");
  const fs::path expected = root / "home" / ".local" / "share";
#endif
  const bool existed = fs::exists(expected / AppName());
  using Value = test::ScopedEnvironment::Value;
  for (const Value& value : {Value{}, Value{""}}) {
    SCOPED_TRACE(value ? "empty" : "unset");
    environment.Set(USER_DATA_VARIABLE, value);
    EXPECT_EQ(path(StorageType::UserStorage), expected / AppName() / "storage.db");
  }
  EXPECT_TRUE(fs::is_directory(expected / AppName()));
  if (!existed) fs::remove(expected / AppName());
}

TEST_F(StorageTest, StoresInFoldersWithNonAsciiNamesAndBlanks) {
  const fs::path system = root / PathFromUtf8("Pr\xC3\xB6gram Files") / "Qu\xC3\xA4l";
  const fs::path user = root / PathFromUtf8("App Data \xC3\xA4");
  fs::create_directories(system);
  resetStorage(system);
  environment.Set(USER_DATA_VARIABLE, user);
  for (StorageType type : BOTH) {
    SCOPED_TRACE(StorageTypeName(type));
    Store("level", 4, "shelf", type);
    EXPECT_EQ(Load("level", 0, "shelf", type), 4);
  }
  EXPECT_TRUE(fs::is_regular_file(system / "storage.db"));
  EXPECT_TRUE(fs::is_regular_file(user / PathFromUtf8(AppName()) / "storage.db"));
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 3)
      << "no file under a mangled name beside them";
}

TEST_F(StorageTest, AReadOnlyProgramFolderIsReadButNeverWritten) {
  const fs::path folder = root / "system";
  const fs::path file = fileOf(StorageType::SystemStorage);
  Store("soundVolume", 40, "shelf", StorageType::SystemStorage);
  resetStorage(folder);  // closes the store
  {
    ReadOnly guard({file, folder});
    if (!guard.holds()) GTEST_SKIP() << "this process may write into read-only files here";
    EXPECT_EQ(Load("soundVolume", 100, "shelf", StorageType::SystemStorage), 40);
    EXPECT_EQ(Load("fullscreen", true, "shelf", StorageType::SystemStorage), true);
    ExpectError([] { Store("soundVolume", 50, "shelf", StorageType::SystemStorage); }, "DbError",
                "attempt to write a readonly database");
    EXPECT_EQ(Load("soundVolume", 100, "shelf", StorageType::SystemStorage), 40);
    Store("level", 1, "shelf", StorageType::UserStorage);
    EXPECT_EQ(Load("level", 0, "shelf", StorageType::UserStorage), 1) << "the user store is not affected";
  }
  // A read-only folder without a store: there is nothing to open, and nothing can be made.
  const fs::path empty = root / "empty";
  fs::create_directories(empty);
  resetStorage(empty);
  ReadOnly guard({empty});
  if (!guard.holds()) GTEST_SKIP() << "this process may write into read-only folders here";
  ExpectError([] { Load("soundVolume", 100, "shelf", StorageType::SystemStorage); }, "DbError",
              "unable to open database file");
  EXPECT_FALSE(fs::exists(empty / "storage.db"));
}

}  // namespace
}  // namespace vondrel
