#include "storage.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/paths.hpp"
#include "core/utils.hpp"
#include "support/cpu_clock.hpp"
#include "support/environment.hpp"
#include "support/expect_error.hpp"
#include "support/log_capture.hpp"
#include "support/sanitizer.hpp"
#include "support/storage_fixture.hpp"
#include "support/xvfb.hpp"  // Required for: RunTool

namespace vondrel {
namespace {

namespace fs = std::filesystem;
using test::bigEndian32;
using test::ExpectError;
using test::Files;
using test::filesIn;
using test::StorageTest;
using test::USER_DATA_VARIABLE;
using test::writeFile;

constexpr StorageType BOTH[] = {StorageType::SystemStorage, StorageType::UserStorage};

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

// Makes link a symbolic link to target; false where this system makes none that Windows programs see
// as one (Wine's CreateSymbolicLinkW reports success and makes nothing).
bool makeLink(const fs::path& target, const fs::path& link, bool folder = false) {
#ifdef _WIN32
  constexpr DWORD UNPRIVILEGED = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), UNPRIVILEGED | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0)))
    return false;
  const DWORD attributes = GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
  std::error_code error;
  if (folder)
    fs::create_directory_symlink(target, link, error);
  else
    fs::create_symlink(target, link, error);
  return !error;
#endif
}

// Gives target a second name, link (a hard link); false where this system makes none that Windows
// programs count as one.
bool makeHardLink(const fs::path& target, const fs::path& link) {
  std::error_code error;
  fs::create_hard_link(target, link, error);
  if (error) return false;
#ifdef _WIN32
  HANDLE file = CreateFileW(link.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool counted =
      file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info) && info.nNumberOfLinks > 1;
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return counted;
#else
  return true;
#endif
}

// A link to a folder for the life of the object: where Windows programs cannot make one, made on the
// Unix side (Wine shows a Unix link to a folder as a folder that is a reparse point). The link alone is
// removed at the end, before the fixture removes its folder, which on Windows would follow it.
class FolderLink {
 public:
  FolderLink(const fs::path& target, const fs::path& link) : link_(link) {
    made_ = makeLink(target, link, true);
    if (made_) return;
    const auto unixTarget = unixPath(target);
    unixLink_ = unixPath(link);
    made_ = unixTarget && unixLink_ && test::RunTool({"ln", "-s", *unixTarget, *unixLink_}).exitCode == 0 &&
            fs::is_directory(link);
  }
  FolderLink(const FolderLink&) = delete;
  FolderLink& operator=(const FolderLink&) = delete;
  ~FolderLink() {
    if (!made_) return;
    if (unixLink_) {
      test::RunTool({"rm", *unixLink_});
      return;
    }
#ifdef _WIN32
    RemoveDirectoryW(link_.c_str());
#else
    fs::remove(link_);
#endif
  }
  bool made() const { return made_; }

 private:
  fs::path link_;
  std::optional<std::string> unixLink_;  // when made on the Unix side
  bool made_ = false;
};

const std::string JOURNAL_MAGIC = "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";

// A hot rollback journal's first header, padded to its 512-byte sector: no records, the store's
// original size in pages of pageSize bytes.
std::string journalHeader(uint32_t originalPages, uint32_t pageSize) {
  std::string header = JOURNAL_MAGIC + bigEndian32(0) + bigEndian32(0x5eed) + bigEndian32(originalPages) +
                       bigEndian32(512) + bigEndian32(pageSize);
  header.resize(512, '\0');
  return header;
}

// The trailer that names a super-journal: its page number (the lock page), the name, its length, its
// checksum and the magic. SQLite sums the name's bytes as signed chars (x86's char): a byte over 0x7f
// counts negative.
std::string superJournalTrailer(const std::string& name, uint32_t pageSize) {
  uint32_t checksum = 0;
  for (char c : name) checksum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  return bigEndian32(0x40000000 / pageSize + 1) + name + bigEndian32(static_cast<uint32_t>(name.size())) +
         bigEndian32(checksum) + JOURNAL_MAGIC;
}

// >>a write interrupted by a killed process

// Set in a copy of this program started as the writer: the store it writes to.
const std::string WRITER_VARIABLE = "VONDREL_TEST_UNFINISHED_WRITE";

// The writer: changes "level" and adds rows enough to spill uncommitted pages into the store's file,
// says "ready" and waits, its transaction open, until it is killed (or its parent ends).
[[noreturn]] void writeWithoutCommitting(const fs::path& file) {
  sqlite3* c = nullptr;
  const char* sql =
      "PRAGMA cache_size = 10; BEGIN;"
      " UPDATE shelf SET value = '9' WHERE key = 'level';"
      " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
      " INSERT INTO shelf SELECT 'row' || i, printf('uncommitted %.*c', 1000, 'x') FROM n;";
  if (sqlite3_open(PathToUtf8(file).c_str(), &c) != SQLITE_OK ||
      sqlite3_exec(c, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::printf("failed: %s\n", sqlite3_errmsg(c));
    std::fflush(stdout);
    std::_Exit(1);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  std::_Exit(0);
}

// Before the tests run: a copy of this program started as the writer is nothing else.
[[maybe_unused]] const bool isWriter = [] {
  if (auto file = test::ScopedEnvironment::Get(WRITER_VARIABLE)) writeWithoutCommitting(*file);
  return false;
}();

// >>locks held by another process

// Set in a copy of this program started to hold locks on a store: the store's file.
const std::string HOLDER_VARIABLE = "VONDREL_TEST_LOCK_HOLDER";

// The holder: each line it reads lists steps "<kind> <ms>", kind read, write or exclusive (a write
// stores "held_<kind>"). It takes each step's lock on a connection of its own before it rolls the last
// step's transaction back (a commit would wait for the new step's read), so that no other connection
// comes between them, says "holding <kind>" and holds it ms milliseconds, or for 0 until its next line.
// The last step's transaction is committed; then it says "released".
[[noreturn]] void holdLocks(const fs::path& file) {
  auto say = [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
  auto end = [&](sqlite3* c, const char* how) {
    if (sqlite3_exec(c, how, nullptr, nullptr, nullptr) != SQLITE_OK) say("failed: " + std::string(sqlite3_errmsg(c)));
    sqlite3_close(c);
  };
  char line[200];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    std::istringstream steps(line);
    std::string kind;
    int milliseconds = 0;
    sqlite3* held = nullptr;
    while (steps >> kind >> milliseconds) {
      sqlite3* c = nullptr;
      const std::string write = "INSERT INTO shelf VALUES('held_" + kind + "', '1')" +
                                " ON CONFLICT(key) DO UPDATE SET value = excluded.value";
      const std::string sql = kind == "read"    ? "BEGIN; SELECT count(*) FROM shelf"
                              : kind == "write" ? "BEGIN IMMEDIATE; " + write
                                                : "BEGIN EXCLUSIVE; " + write;
      if (sqlite3_open(PathToUtf8(file).c_str(), &c) != SQLITE_OK || sqlite3_busy_timeout(c, 10000) != SQLITE_OK ||
          sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        say("failed: " + std::string(sqlite3_errmsg(c)));
        std::_Exit(1);
      }
      if (held != nullptr) end(held, "ROLLBACK");
      held = c;
      say("holding " + kind);
      if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      else if (std::fgets(line, sizeof line, stdin) == nullptr)
        break;
    }
    if (held != nullptr) end(held, "COMMIT");
    say("released");
  }
  std::_Exit(0);
}

[[maybe_unused]] const bool isHolder = [] {
  if (auto file = test::ScopedEnvironment::Get(HOLDER_VARIABLE)) holdLocks(*file);
  return false;
}();

// Set in a copy of this program started to take a turn at the user store (whose folder it inherits).
const std::string TURN_VARIABLE = "VONDREL_TEST_STORE_TURN";

// The turn: reads "turn" from the user store through the engine, stores it plus one and says what it
// read. It runs as a test environment's set-up, before any test: after every global of the engine is
// made, unlike the writer above.
class TakeATurn : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!test::ScopedEnvironment::Get(TURN_VARIABLE)) return;
    try {
      const int turn = Load("turn", 0, "shelf", StorageType::UserStorage);
      Store("turn", turn + 1, "shelf", StorageType::UserStorage);
      std::printf("read %d\n", turn);
    } catch (const Error& e) {
      std::printf("failed: %s\n", e.message().c_str());
    }
    std::fflush(stdout);
    std::_Exit(0);
  }
};
[[maybe_unused]] ::testing::Environment* const takeATurn = ::testing::AddGlobalTestEnvironment(new TakeATurn);

// Set in a copy of this program started to write keys beginning with the value into the user store at
// the same time as another copy.
const std::string RACE_VARIABLE = "VONDREL_TEST_STORE_RACE";
constexpr int RACE_KEYS = 40;

// The racer: reads "turn" once and says "read <value>", then stores RACE_KEYS keys through the engine
// and reads them back. Its first Store meets the lock of a connection that holds it past the calls'
// wait: it is tried again while it fails with "database is locked" (which leaves the store usable),
// for at most a minute, and says "busy" when it first fails. Every other call goes as the program's
// do, once, waiting for the other racer's locks. Then it says "done", or "failed: <why>".
class Race : public ::testing::Environment {
 public:
  void SetUp() override {
    const auto prefix = test::ScopedEnvironment::Get(RACE_VARIABLE);
    if (!prefix) return;
    bool metLock = false;
    auto untilUnlocked = [&](const std::function<void()>& call) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      for (;;) {
        try {
          call();
          return;
        } catch (const Error& e) {
          if (e.message() != "database is locked" || std::chrono::steady_clock::now() > deadline) throw;
          if (!metLock) std::printf("busy\n");
          std::fflush(stdout);
          metLock = true;
          std::this_thread::yield();
        }
      }
    };
    const std::string key = PathToUtf8(*prefix);
    try {
      std::printf("read %d\n", Load("turn", 0, "shelf", StorageType::UserStorage));
      std::fflush(stdout);
      untilUnlocked([&] { Store(key + "0", 0, "shelf", StorageType::UserStorage); });
      for (int i = 1; i < RACE_KEYS; ++i) Store(key + std::to_string(i), i, "shelf", StorageType::UserStorage);
      for (int i = 0; i < RACE_KEYS; ++i) {
        const int value = Load(key + std::to_string(i), -1, "shelf", StorageType::UserStorage);
        if (value != i) RaiseDbError(key + std::to_string(i) + " reads " + std::to_string(value));
      }
      std::printf("done\n");
    } catch (const Error& e) {
      std::printf("failed: %s\n", e.message().c_str());
    }
    std::fflush(stdout);
    std::_Exit(0);
  }
};
[[maybe_unused]] ::testing::Environment* const race = ::testing::AddGlobalTestEnvironment(new Race);

// This program started again with variable set to value (the writer, a turn), with its standard input
// and output on pipes.
class Child {
 public:
  Child(const std::string& variable, const fs::path& value) {
    test::ScopedEnvironment environment;
    environment.Set(variable, value);
#ifdef _WIN32
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (!CreatePipe(&childIn, &toChild_, &inherit, 0) || !CreatePipe(&fromChild_, &childOut, &inherit, 0)) return;
    SetHandleInformation(toChild_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(fromChild_, HANDLE_FLAG_INHERIT, 0);
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(program) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (CreateProcessW(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
      process_ = started.hProcess;
      CloseHandle(started.hThread);
    }
    CloseHandle(childIn);
    CloseHandle(childOut);
#else
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char program[] = "/proc/self/exe";
    char* argv[] = {program, nullptr};
    if (posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
#endif
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    kill();
#ifdef _WIN32
    if (toChild_ != nullptr) CloseHandle(toChild_);
    if (fromChild_ != nullptr) CloseHandle(fromChild_);
#else
    if (toChild_ >= 0) close(toChild_);
    if (fromChild_ >= 0) close(fromChild_);
#endif
  }

  // Sends the child a line.
  void send(const std::string& line) {
    const std::string text = line + "\n";
#ifdef _WIN32
    DWORD written = 0;
    if (toChild_ != nullptr) WriteFile(toChild_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
#else
    if (toChild_ >= 0 && write(toChild_, text.data(), text.size()) < 0) return;
#endif
  }

  // The child's next line; what it wrote before it ended when it ends without one.
  std::string nextLine() {
    std::string line;
    char c = 0;
    while (line.size() < 1000) {
#ifdef _WIN32
      DWORD got = 0;
      if (fromChild_ == nullptr || !ReadFile(fromChild_, &c, 1, &got, nullptr) || got == 0) break;
#else
      if (fromChild_ < 0 || read(fromChild_, &c, 1) != 1) break;
#endif
      if (c == '\n') break;
      if (c != '\r') line += c;  // Windows writes text lines with CR LF
    }
    return line;
  }

  // Kills the child and waits until it is gone.
  void kill() {
#ifdef _WIN32
    if (process_ == nullptr) return;
    TerminateProcess(process_, 9);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
    process_ = nullptr;
#else
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
#endif
  }

 private:
#ifdef _WIN32
  HANDLE process_ = nullptr, toChild_ = nullptr, fromChild_ = nullptr;
#else
  pid_t pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
#endif
};

// Both stores in a fresh temporary folder: the system store through the test seam, the user store
// through the environment.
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
// replaces it, as it mends any other bad value. The schema is parsed within SQLite's limits, and read
// within the statements' work bound, whatever it holds.
TEST_F(StorageTest, HostileStoresAreRefusedQuicklyAndLeftUntouched) {
  // CPU seconds a call may take: five times the most measured in the test build, 0.03 s natively
  // (Debian's SQLite), 0.16 s under Wine (SQLite built with the test build's flags) and 0.18 s under
  // AddressSanitizer (whose allocator serves SQLite's every allocation).
#ifdef _WIN32
  const double CALL_SECONDS = 0.8;
#else
  const double CALL_SECONDS = test::UNDER_ADDRESS_SANITIZER ? 0.9 : 0.15;
#endif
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
  // 2,000 columns whose names collide in SQLite's column-name hash (the same letters' sum) and a CHECK
  // that names the last one 180,000 times: with SQLite's default limits, seconds of parsing at every
  // statement. Written into the schema directly, as no SQLite with our limits would make it.
  std::vector<std::string> columns;
  for (char a = 'a'; a <= 'z'; ++a)
    for (char b = 'a'; b <= 'z'; ++b)
      for (char c = 'a'; c <= 'z'; ++c) {
        const int d = 4 * 'm' - a - b - c;
        if (d >= 'a' && d <= 'z' && columns.size() < 2000) columns.push_back({a, b, c, static_cast<char>(d)});
      }
  std::string wide = "CREATE TABLE wide(";
  for (const std::string& column : columns) wide += column + ", ";
  wide += "CHECK (" + columns.back() + " IN (" + columns.back();
  for (int i = 1; i < 180000; ++i) wide += "," + columns.back();
  wide += ")))";
  // The most schema text the limits let SQLite parse: tables with CHECK lists of 1,000 bytes, as many
  // as the statement bound lets it read.
  std::string lists;
  for (int i = 0; i < 120; ++i) {
    std::string table = "CREATE TABLE t" + std::to_string(i) + "(a, CHECK (a IN (a";
    while (table.size() < 996) table += ",a";
    lists += table + "))); ";
  }
  // Views take no pages: 1,000 of them are 40 kB of schema, more entries than the bound lets SQLite read.
  std::string views;
  for (int i = 0; i < 1000; ++i) views += "CREATE VIEW v" + std::to_string(i) + " AS SELECT 1; ";
  const Case cases[] = {
      {"endless recursive view",
       "CREATE VIEW shelf(key, value) AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r)"
       " SELECT 'level', n FROM r",
       layout, layout},
      {"view of a 200 MB value", "CREATE VIEW shelf(key, value) AS SELECT 'level', zeroblob(200000000)", layout,
       layout},
      {"trigger that inserts for ever",
       table + "); CREATE TRIGGER grow AFTER INSERT ON shelf"
               " BEGIN INSERT INTO shelf SELECT key || 'x', value FROM shelf; END",
       layout, layout},
      {"columns swapped", "CREATE TABLE shelf (value TEXT NOT NULL, key TEXT NOT NULL UNIQUE)", layout, layout},
      {"extra column", table + ", extra TEXT)", layout, layout},
      {"generated value", "CREATE TABLE shelf (key TEXT NOT NULL UNIQUE, value TEXT AS (zeroblob(200000000)))", layout,
       layout},
      {"key not unique", "CREATE TABLE shelf (key TEXT NOT NULL, value TEXT NOT NULL)", layout, layout},
      {"index computed on every write", table + "); CREATE INDEX big ON shelf(printf('%.*c', 1000000, key))", layout,
       layout},
      {"a CHECK expression", table + ", CHECK (length(value) > 0))", layout, layout},
      // Its 110 kB entry is over SQLite's SQL text limit, which holds every text of the schema.
      {"checks that take seconds", table + checks + ")", tooBig, tooBig},
      {"definition made by hand", "CREATE TABLE Shelf(KEY text NOT NULL UNIQUE,value text NOT NULL)", "", ""},
      {"2,000 colliding columns and a CHECK naming one 180,000 times",
       table + "); PRAGMA writable_schema = ON; INSERT INTO sqlite_master VALUES ('table', 'wide', 'wide', 2, '" +
           wide + "')",
       tooBig, tooBig},
      {"120 tables with CHECK lists of 1,000 bytes", table + "); " + lists, "", ""},
      {"1,000 views", table + "); " + views, "interrupted", "interrupted"},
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
      const double seconds = test::CpuSecondsOf([&] {
        if (error.empty())
          body();
        else
          ExpectError(body, "DbError", error);
      });
      EXPECT_LT(seconds, CALL_SECONDS);
    };
    timed([&] { EXPECT_EQ(Load("level", 7, "shelf", user), 7); }, c.loadError);
    timed([&] { Store("level", 3, "shelf", user); }, c.storeError);
    if (c.storeError.empty())
      EXPECT_EQ(Load("level", 7, "shelf", user), 3);
    else
      EXPECT_TRUE(bytes() == before) << "the file changed";
  }
}

// Files beside a sound store that SQLite would act on during the first statement, each built as an
// attacker (or a foreign program) would leave it: the store is refused with its own error, at once on
// every later call of the run, and no file is touched: the store, the files beside it and the file a
// journal names keep every byte, none grows, none is added.
TEST_F(StorageTest, FilesBesideTheStoreThatSqliteWouldActOnMakeItDamaged) {
  const StorageType user = StorageType::UserStorage;
  const fs::path file = fileOf(user);
  const fs::path folder = file.parent_path();
  const fs::path outside = root / "outside";
  const uint32_t pageSize = 4096;
  struct Case {
    const char* name;
    std::function<void()> make;  // builds the files beside the sound store
    std::string error;
  };
  auto besideStore = [&](const std::string& suffix) { return folder / ("storage.db" + suffix); };
  auto storePages = [&] { return static_cast<uint32_t>(fs::file_size(file) / pageSize); };
  const Case cases[] = {
      {"a journal that names a super-journal outside the store's folder",
       [&] {
         // SQLite reads the named file whole and deletes it when no journal it lists is hot.
         writeFile(outside / "super", std::string("elsewhere.db-journal\0", 21));
         writeFile(besideStore("-journal"), journalHeader(storePages(), pageSize) +
                                                superJournalTrailer(PathToUtf8(outside / "super"), pageSize));
       },
       "storage.db-journal names a super-journal"},
      {"a journal that records an original size of 256 MiB",
       // The rollback sizes the store to it.
       [&] { writeFile(besideStore("-journal"), journalHeader(65536, pageSize)); },
       "storage.db-journal records an original size over 4 MiB"},
      {"a 512-byte journal recording 51,200 pages of size 0",
       // SQLite then takes its own page size: the rollback would size the store to 200 MiB.
       [&] { writeFile(besideStore("-journal"), journalHeader(51200, 0)); },
       "storage.db-journal records an original size over 4 MiB"},
      {"a journal longer than 8 MiB",
       [&] {
         writeFile(besideStore("-journal"), journalHeader(storePages(), pageSize));
         fs::resize_file(besideStore("-journal"), (uint64_t{8} << 20) + 1);
       },
       "storage.db-journal is longer than 8 MiB"},
      {"a WAL file whose one frame empties the table",
       [&] {
         // Made by a copy of the store in write-ahead mode that deletes every row and keeps its log.
         fs::copy_file(file, outside / "copy.db");
         sqlite3* c = openDatabase(outside / "copy.db");
         sqlite3_db_config(c, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, static_cast<int*>(nullptr));
         EXPECT_EQ(sqlite3_exec(c, "PRAGMA journal_mode = WAL; DELETE FROM shelf", nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(c);
         fs::copy_file(outside / "copy.db-wal", besideStore("-wal"));
         fs::remove(outside / "copy.db");
         fs::remove(outside / "copy.db-wal");
       },
       "storage.db-wal lies beside the store"},
      {"a store in write-ahead mode, which would leave a WAL file beside it",
       [&] {
         sqlite3* c = openDatabase(file);
         EXPECT_EQ(sqlite3_exec(c, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK);
         sqlite3_close(c);
       },
       "storage.db uses write-ahead logging"},
  };
  Store("volume", 4, "shelf", StorageType::SystemStorage);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshUserStore(outside);
    c.make();
    const Files before = filesIn(folder), outsideBefore = filesIn(outside);

    ExpectError([&] { Load("level", 7, "shelf", user); }, "DbError", c.error);
    ExpectError([&] { Store("level", 5, "shelf", user); }, "DbError", c.error);
    EXPECT_EQ(Load("volume", 0, "shelf", StorageType::SystemStorage), 4) << "the other store is not affected";
    resetStorage(root / "system");
    EXPECT_TRUE(filesIn(folder) == before) << "the store's folder changed";
    EXPECT_TRUE(filesIn(outside) == outsideBefore) << "a file outside the store changed";

    // Refused for the run: the store is not looked at again until the next run.
    ExpectError([&] { Load("level", 7, "shelf", user); }, "DbError", c.error);
    for (const char* suffix : {"-journal", "-wal"}) fs::remove(besideStore(suffix));
    ExpectError([&] { Load("level", 7, "shelf", user); }, "DbError", c.error);
  }
  // Without its side files the store is sound again.
  freshUserStore(outside);
  EXPECT_EQ(Load("level", 7, "shelf", user), 3);
}

// A store that a write would take past its bound (4 MiB, most of it one table's blob written here)
// refuses the write, and SQLite rolls it back: the store keeps every byte, no journal is left, and it
// stays refused for the run. The next run reads it as it was.
TEST_F(StorageTest, AWriteThatWouldGrowTheStorePastItsBoundIsRefusedAndRolledBack) {
  const StorageType user = StorageType::UserStorage;
  const fs::path file = fileOf(user);
  Store("level", 3, "shelf", user);
  resetStorage(root / "system");
  // Unsynced: its 4 MiB written to disk can take a second on a busy machine.
  execute(user, "PRAGMA synchronous = OFF; CREATE TABLE pad (b); INSERT INTO pad VALUES (zeroblob(" +
                    std::to_string((4 << 20) - (256 << 10)) + "))");
  const uint64_t size = fs::file_size(file);
  ASSERT_LT(size, uint64_t{4} << 20);
  ASSERT_GT(size, (uint64_t{4} << 20) - (512 << 10));
  auto bytes = [&] {
    std::string read(fs::file_size(file), '\0');
    std::ifstream(file, std::ios::binary).read(read.data(), static_cast<std::streamsize>(read.size()));
    return read;
  };
  const std::string before = bytes();
  EXPECT_EQ(Load("level", 7, "shelf", user), 3);
  // A key of 900 kB, in the table and in its index.
  const std::string error = "storage.db would grow past 4 MiB";
  ExpectError([&] { Store(std::string(900000, 'k'), 1, "shelf", user); }, "DbError", error);
  ExpectError([&] { Load("level", 7, "shelf", user); }, "DbError", error);
  resetStorage(root / "system");
  EXPECT_EQ(filesIn(file.parent_path()).size(), 1u) << "no journal left";
  EXPECT_TRUE(bytes() == before) << "the store changed";
  EXPECT_EQ(Load("level", 7, "shelf", user), 3);
}

// A journal left by a write that a crash interrupted is SQLite's to roll back: the store then holds
// the last committed values, byte for byte as before the write began.
TEST_F(StorageTest, AJournalLeftByAKilledWriterIsRolledBack) {
  const StorageType user = StorageType::UserStorage;
  const fs::path file = fileOf(user);
  Store("level", 3, "shelf", user);
  Store("speed", 1.5, "shelf", user);
  resetStorage(root / "system");
  auto bytes = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string committed = bytes();
  {
    Child writer(WRITER_VARIABLE, file);
    ASSERT_EQ(writer.nextLine(), "ready");
    writer.kill();
  }
  fs::path journal = file;
  journal += "-journal";
  ASSERT_TRUE(fs::exists(journal)) << "the killed writer left its journal";
  ASSERT_NE(bytes().find("uncommitted"), std::string::npos) << "uncommitted pages reached the store's file";

  EXPECT_EQ(Load("level", 7, "shelf", user), 3);
  EXPECT_EQ(Load("speed", 0.0, "shelf", user), 1.5);
  EXPECT_EQ(Load("row1", -1, "shelf", user), -1);
  resetStorage(root / "system");
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_TRUE(bytes() == committed) << "the store is not what was committed";
  Store("level", 4, "shelf", user);
  EXPECT_EQ(Load("level", 7, "shelf", user), 4);
}

// A store reached through a link, a store or journal with a second name (a hard link), or a file planted
// beside a store while it is in use, as an attacker would leave them: the store counts as damaged, with
// its own error at once on every call of the run (the game then plays with its defaults), and nothing is
// touched: the store's folder and the folder outside keep every byte (so no file grew, the store's bound
// included) and nothing is added there. Refused for the run, not at every call: with the planted names
// gone the store is still refused, and nothing is made in its folder.
TEST_F(StorageTest, LinkedStoresAndFilesPlantedMidRunTouchNothingOutsideTheStore) {
  const StorageType user = StorageType::UserStorage;
  const fs::path file = fileOf(user);
  const fs::path folder = file.parent_path();
  // Not ASCII, so that the checksum of a super-journal's name sums bytes over 0x7f.
  const fs::path outside = root / PathFromUtf8("au\xC3\x9F" "en");
  const uint32_t pageSize = 4096;
  auto besideStore = [&](const std::string& suffix) { return folder / ("storage.db" + suffix); };
  auto pagesOf = [&](const fs::path& db) { return static_cast<uint32_t>(fs::file_size(db) / pageSize); };
  // A hot journal for db naming the super-journal outside/super, which SQLite reads whole and deletes
  // when no journal it lists is hot.
  auto journalNamingSuper = [&](const fs::path& db) {
    writeFile(outside / "super", std::string("elsewhere.db-journal\0", 21));
    return journalHeader(pagesOf(db), pageSize) + superJournalTrailer(PathToUtf8(outside / "super"), pageSize);
  };
  auto database = [&](const fs::path& db, const std::string& sql) {
    sqlite3* c = openDatabase(db);
    EXPECT_EQ(sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
    sqlite3_close(c);
  };
  // What a case needs that a system may not make, and why Wine makes none.
  const std::string symbolicLink =
      "no symbolic link to a file could be made here (Wine makes none that Windows programs see: "
      "CreateSymbolicLinkW succeeds without making one, and a Unix link reads as its target)";
  const std::string hardLink = "no hard link that Windows programs count could be made here";
  struct Case {
    const char* name;
    bool planted;                // made after the first Load, while the store is open
    std::function<bool()> make;  // false when this system cannot make it
    std::string error;
    const std::string* needs = nullptr;  // why make may fail
  };
  const std::string isLink = "storage.db is a link";
  const Case cases[] = {
      {"storage.db links to a store whose journal names a file outside", false,
       [&] {
         database(outside / "target.db", "CREATE TABLE shelf (key TEXT NOT NULL UNIQUE, value TEXT NOT NULL);"
                                         " INSERT INTO shelf VALUES ('level', '9')");
         writeFile(outside / "target.db-journal", journalNamingSuper(outside / "target.db"));
         fs::remove(file);
         return makeLink(outside / "target.db", file);
       },
       isLink, &symbolicLink},
      {"storage.db is a dangling link", false,
       [&] {
         fs::remove(file);
         return makeLink(outside / "new.db", file);
       },
       isLink, &symbolicLink},
      {"storage.db links to another program's database", false,
       [&] {
         database(outside / "other.db", "CREATE TABLE notes (text); INSERT INTO notes VALUES ('mine')");
         fs::remove(file);
         return makeLink(outside / "other.db", file);
       },
       isLink, &symbolicLink},
      {"storage.db-wal links to a file outside", false,
       [&] {
         writeFile(outside / "log", "not a log");
         return makeLink(outside / "log", besideStore("-wal"));
       },
       "storage.db-wal lies beside the store", &symbolicLink},
      {"storage.db-journal linking to a hot journal outside, planted after the first Load", true,
       [&] {
         writeFile(outside / "hot", journalHeader(pagesOf(file), pageSize));
         return makeLink(outside / "hot", besideStore("-journal"));
       },
       "storage.db-journal is a link", &symbolicLink},
      {"a journal naming a file outside, planted after the first Load", true,
       [&] {
         writeFile(besideStore("-journal"), journalNamingSuper(file));
         return true;
       },
       "storage.db-journal names a super-journal"},
      {"a journal recording 200 MiB, planted after the first Load", true,
       [&] {
         // Only its header: the rollback would size the store to 51,200 pages of 4 KiB.
         writeFile(besideStore("-journal"), journalHeader(51200, pageSize));
         return true;
       },
       "storage.db-journal records an original size over 4 MiB"},
      {"storage.db a hard link to another program's database", false,
       [&] {
         database(outside / "other.db", "CREATE TABLE notes (text); INSERT INTO notes VALUES ('mine')");
         fs::remove(file);
         return makeHardLink(outside / "other.db", file);
       },
       "storage.db has more than one name", &hardLink},
      {"storage.db-journal a hard link to a file beginning with zeros, planted after the first Load", true,
       [&] {
         // SQLite takes it for no hot journal, and would write its own over it and delete only its name.
         writeFile(outside / "zeros", std::string(512, '\0') + "another program's bytes");
         return makeHardLink(outside / "zeros", besideStore("-journal"));
       },
       "storage.db-journal has more than one name", &hardLink},
  };
  Store("volume", 4, "shelf", StorageType::SystemStorage);
  std::map<const std::string*, std::string> skipped;  // case names by what they need
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshUserStore(outside);
    if (c.planted) {
      ASSERT_EQ(Load("level", 7, "shelf", user), 3);
    }
    if (!c.make()) {
      std::string& names = skipped[c.needs];
      names += std::string(names.empty() ? "" : "; ") + c.name;
      continue;
    }
    const Files before = filesIn(folder), outsideBefore = filesIn(outside);

    ExpectError([&] { Load("level", 7, "shelf", user); }, "DbError", c.error);
    EXPECT_TRUE(filesIn(folder) == before) << "the store's folder changed";
    // The planted names go (a store planted in place of the sound one too): a store looked at again
    // would open, or be made anew.
    for (const char* suffix : {"-journal", "-wal"}) fs::remove(besideStore(suffix));
    if (!c.planted) fs::remove(file);
    const Files withoutPlanted = filesIn(folder);
    ExpectError([&] { Store("level", 5, "shelf", user); }, "DbError", c.error);
    ExpectError([&] { Load("level", 7, "shelf", user); }, "DbError", c.error);
    EXPECT_EQ(Load("volume", 0, "shelf", StorageType::SystemStorage), 4) << "the other store is not affected";
    resetStorage(root / "system");
    EXPECT_TRUE(filesIn(folder) == withoutPlanted) << "the store's folder changed after the refusal";
    EXPECT_TRUE(filesIn(outside) == outsideBefore) << "a file outside the store changed";
  }
  std::string why;
  for (const auto& [needs, names] : skipped) why += *needs + ", so these cases did not run: " + names + ". ";
  if (!why.empty()) GTEST_SKIP() << why;
}

// A data folder given by a relative name (no system should give one, but an environment may) is made
// absolute and nothing more: a store that is a link is still seen as one, not resolved to its target.
TEST_F(StorageTest, AStoreThatIsALinkIsSeenAsOneWhenReachedByARelativeName) {
  const fs::path outside = root / "outside";
  fs::create_directories(outside);
  sqlite3* other = openDatabase(outside / "other.db");
  ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE notes (text); INSERT INTO notes VALUES ('mine')", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  const fs::path folder = root / "user" / PathFromUtf8(AppName());
  fs::create_directories(folder);
  if (!makeLink(outside / "other.db", folder / "storage.db"))
    GTEST_SKIP() << "no symbolic link to a file could be made here";
  const Files outsideBefore = filesIn(outside);
  const fs::path current = fs::current_path();
  fs::current_path(root);
  environment.Set(USER_DATA_VARIABLE, fs::path("user"));
  ExpectError([] { Store("level", 5, "shelf", StorageType::UserStorage); }, "DbError", "storage.db is a link");
  resetStorage(root / "system");
  fs::current_path(current);
  EXPECT_TRUE(filesIn(outside) == outsideBefore) << "the link's target changed";
}

// Some systems reach the home or data folder through a link: a store in a folder reached so works as
// in any other, its journal made and removed beside it, nothing added beside the link. The link is not
// resolved: the guard knows the store by the name it was reached by, so that a store with a second name
// there is refused with its own message (a guard that resolved it would record the refusal under the
// target's name, and the store would report SQLite's "unable to open database file").
TEST_F(StorageTest, StoresInAFolderReachedThroughALinkWork) {
  const fs::path real = root / "real";
  fs::create_directories(real / "system");
  const fs::path linked = root / "linked";
  FolderLink link(real, linked);
  if (!link.made()) GTEST_SKIP() << "no link to a folder could be made here";
  resetStorage(linked / "system");
  environment.Set(USER_DATA_VARIABLE, linked / "data");
  for (StorageType type : BOTH) {
    SCOPED_TRACE(StorageTypeName(type));
    Store("level", 4, "shelf", type);
    Store("level", 5, "shelf", type);
    EXPECT_EQ(Load("level", 0, "shelf", type), 5);
  }
  resetStorage(linked / "system");
  for (StorageType type : BOTH) EXPECT_EQ(Load("level", 0, "shelf", type), 5);
  resetStorage(root / "system");
  for (const fs::path& folder : {real / "system", real / "data" / PathFromUtf8(AppName())}) {
    SCOPED_TRACE(PathToUtf8(folder));
    Files files = filesIn(folder);
    EXPECT_EQ(files.size(), 1u) << "only the store, no journal left";
    EXPECT_EQ(files.count("storage.db"), 1u);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 3) << "nothing beside the link";

  fs::remove(real / "system" / "storage.db");
  writeFile(root / "other", "another program's bytes");
  if (!makeHardLink(root / "other", real / "system" / "storage.db"))
    GTEST_SKIP() << "no hard link that Windows programs count could be made here";
  resetStorage(linked / "system");
  ExpectError([] { Load("level", 0, "shelf", StorageType::SystemStorage); }, "DbError",
              "storage.db has more than one name");
  resetStorage(root / "system");
  std::ifstream other(root / "other", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "another program's bytes");
}

// Two copies of the program using one store in turn, each seeing what the other stored, while this one
// keeps the store open throughout: locking goes to the system unchanged.
TEST_F(StorageTest, TwoProcessesStoreIntoOneStoreInTurn) {
  const StorageType user = StorageType::UserStorage;
  Store("turn", 10, "shelf", user);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int turn = 10 + 2 * round;
    {
      Child other(TURN_VARIABLE, "1");
      std::string line;
      do line = other.nextLine();  // after the test framework's own lines
      while (!line.empty() && line.rfind("read ", 0) != 0 && line.rfind("failed", 0) != 0);
      EXPECT_EQ(line, "read " + std::to_string(turn));
      other.kill();
    }
    EXPECT_EQ(Load("turn", 0, "shelf", user), turn + 1);
    Store("turn", turn + 2, "shelf", user);
  }
  EXPECT_EQ(rows(user), (Rows{{"turn", "14"}}));
}

// Two copies of the program writing into one store at the same time, while this one holds the write
// lock at first, in the midst of a write (its journal beside the store): each reads the committed value
// (the journal is no hot one while its writer holds the lock), meets the lock past the wait ("database
// is locked", and its next call goes on), then both write their keys at once, each call waiting for the
// other's locks: none fails. Every value is kept and the file is sound: locking goes to the system
// unchanged.
TEST_F(StorageTest, TwoProcessesWritingAtTheSameTimeKeepEveryValue) {
  const StorageType user = StorageType::UserStorage;
  Store("turn", 1, "shelf", user);
  sqlite3* holder = openDatabase(fileOf(user));
  sqlite3_busy_timeout(holder, 60000);  // its commit waits for the racers' reads to end
  // Unsynced, its journal begins with the journal's magic at once, as a hot one does (a synced write
  // writes it only when it syncs, which takes the exclusive lock).
  const char* write = "PRAGMA synchronous = OFF; BEGIN IMMEDIATE; UPDATE shelf SET value = '2' WHERE key = 'turn'";
  ASSERT_EQ(sqlite3_exec(holder, write, nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(holder);
  fs::path journal = fileOf(user);
  journal += "-journal";
  ASSERT_TRUE(fs::exists(journal));
  // A line of the racer's own, after the test framework's.
  auto report = [](Child& racer) {
    std::string line;
    do line = racer.nextLine();
    while (!line.empty() && line != "busy" && line != "done" && line.rfind("failed", 0) != 0 &&
           line.rfind("read ", 0) != 0);
    return line;
  };
  {
    Child a(RACE_VARIABLE, "a"), b(RACE_VARIABLE, "b");
    EXPECT_EQ(report(a), "read 1");
    EXPECT_EQ(report(b), "read 1");
    EXPECT_EQ(report(a), "busy");
    EXPECT_EQ(report(b), "busy");
    EXPECT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(holder);
    EXPECT_EQ(report(a), "done");
    EXPECT_EQ(report(b), "done");
  }
  sqlite3_close(holder);
  Rows expected{{"turn", "2"}};
  for (const char* prefix : {"a", "b"})
    for (int i = 0; i < RACE_KEYS; ++i) expected.emplace_back(prefix + std::to_string(i), std::to_string(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rows(user), expected);
  sqlite3* c = openDatabase(fileOf(user), SQLITE_OPEN_READONLY);
  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(c, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(c);
}

// >>waiting for another process's lock

// Calls meeting locks that another process (the holder) holds on the user store.
class StoreLockTest : public StorageTest {
 protected:
  using Clock = std::chrono::steady_clock;

  // A call of a case: a Store of value under "mine", or a Load of it.
  struct Call {
    const char* steps;  // the holder's
    bool load;
  };

  static void run(const Call& call, int value) {
    if (call.load)
      EXPECT_EQ(Load("mine", -1, "shelf", StorageType::UserStorage), value);
    else
      Store("mine", value, "shelf", StorageType::UserStorage);
  }

  template <class Duration>
  static double seconds(Duration duration) {
    return std::chrono::duration<double>(duration).count();
  }

  // The holder's first kind of lock in steps.
  static std::string firstKind(const char* steps) {
    std::string kind;
    std::istringstream(steps) >> kind;
    return kind;
  }
};

// Held for a quarter of the wait: as a read (a Store's commit waits for it), a write (a Store's begin
// waits, where a transaction begun as a read would fail at once when it went on to write) and an
// exclusive write (a Load waits, a Store too). The call lands, and both processes' values are there.
TEST_F(StoreLockTest, ACallWaitsForALockHeldByAnotherProcessForLessThanTheWait) {
  const StorageType user = StorageType::UserStorage;
  const std::string hold = " " + std::to_string((STORE_LOCK_WAIT / 4).count());
  const std::string read = "read" + hold, write = "write" + hold, exclusive = "exclusive" + hold;
  const Call calls[] = {
      {read.c_str(), false}, {write.c_str(), false}, {exclusive.c_str(), true}, {exclusive.c_str(), false}};
  int value = 0;
  Store("mine", value, "shelf", user);
  for (const Call& call : calls) {
    SCOPED_TRACE(std::string(call.steps) + (call.load ? ", Load" : ", Store"));
    if (!call.load) ++value;
    Child holder(HOLDER_VARIABLE, fileOf(user));
    holder.send(call.steps);
    ASSERT_EQ(holder.nextLine(), "holding " + firstKind(call.steps));
    try {
      run(call, value);
    } catch (const Error& e) {
      ADD_FAILURE() << e.message();
    }
    EXPECT_EQ(holder.nextLine(), "released");
  }
  EXPECT_EQ(rows(user), (Rows{{"held_exclusive", "1"}, {"held_write", "1"}, {"mine", std::to_string(value)}}));
}

// Held until the call has returned: the call fails alone with "database is locked" after waiting the
// whole wait, and no longer; the next call, after the lock's release, works.
// The wait is the call's in all: a Store whose begin waits most of it for a write lock and whose commit
// then meets a read fails when the call's wait is over, not a second wait later.
TEST_F(StoreLockTest, ACallThatMeetsALockHeldPastTheWaitFailsAloneAndTheNextOneWorks) {
  const StorageType user = StorageType::UserStorage;
  const std::string sequence = "write " + std::to_string((STORE_LOCK_WAIT * 4 / 5).count()) + " read 0";
  const Call calls[] = {{"read 0", false}, {"write 0", false}, {"exclusive 0", true}, {sequence.c_str(), false}};
  int value = 0;
  Store("mine", value, "shelf", user);
  for (const Call& call : calls) {
    SCOPED_TRACE(std::string(call.steps) + (call.load ? ", Load" : ", Store"));
    Child holder(HOLDER_VARIABLE, fileOf(user));
    holder.send(call.steps);
    ASSERT_EQ(holder.nextLine(), "holding " + firstKind(call.steps));
    const Clock::time_point start = Clock::now();
    ExpectError([&] { run(call, call.load ? value : value + 1); }, "DbError", "database is locked");
    const double waited = seconds(Clock::now() - start), wait = seconds(STORE_LOCK_WAIT);
    EXPECT_GE(waited, wait);
    EXPECT_LT(waited, wait * 1.5) << "well below the wait and the sequence's first hold together";
    if (call.steps == sequence) {
      EXPECT_EQ(holder.nextLine(), "holding read");
    }
    holder.send("release");
    EXPECT_EQ(holder.nextLine(), "released");
    EXPECT_EQ(Load("mine", -1, "shelf", user), value) << "the failed Store changed nothing";
    Store("mine", ++value, "shelf", user);
    EXPECT_EQ(Load("mine", -1, "shelf", user), value);
  }
  EXPECT_EQ(rows(user), (Rows{{"held_exclusive", "1"}, {"held_write", "1"}, {"mine", std::to_string(value)}}));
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
