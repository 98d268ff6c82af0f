// Key/value storage over SQLite: the open connections per store with their defensive set-up (opened
// through the guard of storage_vfs.cpp), the refused stores, the three statements, the table's layout
// check and the JSON encoding of the values.
#include "storage.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/errors.hpp"  // Required for: RaiseDbError, RaiseInvalidTableName
#include "core/json.hpp"    // Required for: ToJsonText, FromJsonText
#include "core/log.hpp"     // Required for: LogWarn
#include "core/paths.hpp"   // Required for: ExecutableDir, UserDataDir, CreateDirs, PathToUtf8
#include "core/utils.hpp"   // Required for: AppName
#include "storage_vfs.hpp"  // Required for: StoreVfsName, StoreFileRefusal, StoreFileFailure, STORE_FILE_HELD

namespace vondrel {

namespace {

// Views and triggers off and the untrusted schema came with SQLite 3.31; the queries use only names
// older than that (sqlite_master, not sqlite_schema).
constexpr int MIN_SQLITE_VERSION = 3031000;
static_assert(SQLITE_VERSION_NUMBER >= MIN_SQLITE_VERSION, "the stores need SQLite 3.31 or later");

constexpr const char* DATABASE_FILE = "storage.db";

// The limits the header states. A text or blob is held to the SQL text's limit while the schema is
// read and checked, and to MAX_TEXT_BYTES only in the check of the table's structure and in the value's
// statement, when every overflow chain they follow has been checked.
constexpr int MAX_TEXT_BYTES = 1 << 20;
constexpr int MAX_SQL_BYTES = 1000;
constexpr int STATEMENT_INSTRUCTIONS = 1000;
constexpr std::pair<int, int> SQLITE_LIMITS[] = {
    {SQLITE_LIMIT_LENGTH, MAX_SQL_BYTES},
    {SQLITE_LIMIT_SQL_LENGTH, MAX_SQL_BYTES},
    {SQLITE_LIMIT_COLUMN, 100},
    {SQLITE_LIMIT_EXPR_DEPTH, 10},
    {SQLITE_LIMIT_COMPOUND_SELECT, 3},
    {SQLITE_LIMIT_VDBE_OP, 25000},
    {SQLITE_LIMIT_FUNCTION_ARG, 8},
    {SQLITE_LIMIT_ATTACHED, 0},
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 50},
    {SQLITE_LIMIT_VARIABLE_NUMBER, 10},
    {SQLITE_LIMIT_TRIGGER_DEPTH, 1},
    {SQLITE_LIMIT_WORKER_THREADS, 0},
};

struct CloseDatabase {
  void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// A store in use: its connection, or why it was refused (then the connection is closed); and until
// when the current call may wait for another connection's lock.
struct OpenStore {
  Database connection;
  std::string refusal;
  std::chrono::steady_clock::time_point lockDeadline;
};

// The stores used so far; never closed by the program.
std::unordered_map<StorageType, OpenStore> db;

// Set by resetStorage for tests; empty means the executable's directory.
std::filesystem::path systemStorageDir;

// SQLite's progress handler, called once a statement has run STATEMENT_INSTRUCTIONS VM instructions:
// non-zero stops it ("interrupted").
int stopStatement(void*) { return 1; }

// Every statement of the connection bounded by STATEMENT_INSTRUCTIONS.
void boundStatements(sqlite3* c) { sqlite3_progress_handler(c, STATEMENT_INSTRUCTIONS, stopStatement, nullptr); }

// SQLite's busy handler: asked again and again while another connection holds a lock this call needs,
// it sleeps a little and has SQLite try again until the call's deadline (the OpenStore's lockDeadline),
// then gives up ("database is locked"). The deadline is the call's, not the lock's: a call that meets
// several locks (a write's begin, then its commit) waits STORE_LOCK_WAIT in all. Short steps, so that
// the moment between two of another connection's transactions is not slept through.
int waitForLock(void* deadline, int tries) {
  using namespace std::chrono;
  constexpr milliseconds STEPS[] = {milliseconds(1), milliseconds(2), milliseconds(5), milliseconds(10)};
  const auto left = *static_cast<steady_clock::time_point*>(deadline) - steady_clock::now();
  if (left <= steady_clock::duration::zero()) return 0;
  const milliseconds step = STEPS[std::min<size_t>(static_cast<size_t>(tries), std::size(STEPS) - 1)];
  std::this_thread::sleep_for(std::min<steady_clock::duration>(step, left));
  return 1;
}

// Why the guard refused a file of the connection's store, or "".
std::string refusalOf(sqlite3* connection) {
  const char* file = sqlite3_db_filename(connection, "main");
  return file == nullptr ? std::string() : StoreFileRefusal(file);
}

// Whether the connection's last call failed because the guard could not look at a file of the store
// this time: another program held it.
bool heldFile(sqlite3* connection) { return sqlite3_extended_errcode(connection) == STORE_FILE_HELD; }

// The guard's reason when it refused or could not look at a file of the store (SQLite then reports
// only the failed file operation), else SQLite's own message.
[[noreturn]] void raiseFrom(sqlite3* connection) {
  std::string reason = refusalOf(connection);
  const char* file = sqlite3_db_filename(connection, "main");
  if (reason.empty() && heldFile(connection) && file != nullptr) reason = StoreFileFailure(file);
  RaiseDbError(reason.empty() ? std::string(sqlite3_errmsg(connection)) : reason);
}

// >>the connection

// The file's content decides what a statement does, so nothing in it may run code of its own (views,
// triggers, functions the schema names), and every statement is bounded in text size and work.
// name: absolute, so that the guard takes it as it is (see its xFullPathname).
Database openDefensively(const std::string& name) {
  if (sqlite3_libversion_number() < MIN_SQLITE_VERSION)
    RaiseDbError(std::string("SQLite ") + sqlite3_libversion() + " is older than 3.31");
  sqlite3* opened = nullptr;
  int result = sqlite3_open_v2(name.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, StoreVfsName());
  Database connection(opened);  // a failed open still gives a handle that holds the message
  if (result != SQLITE_OK) {
    if (const std::string refusal = StoreFileRefusal(name); !refusal.empty()) RaiseDbError(refusal);
    if (opened == nullptr) RaiseDbError(sqlite3_errstr(result));
    if (heldFile(opened)) RaiseDbError(StoreFileFailure(name));
    raiseFrom(opened);
  }
  const std::pair<int, int> options[] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                                         {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                         {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
                                         {SQLITE_DBCONFIG_ENABLE_VIEW, 0}};
  for (auto [option, value] : options) {
    result = sqlite3_db_config(opened, option, value, static_cast<int*>(nullptr));
    if (result != SQLITE_OK) RaiseDbError(sqlite3_errstr(result));
  }
  for (auto [limit, value] : SQLITE_LIMITS) sqlite3_limit(opened, limit, value);
  boundStatements(opened);
  return connection;
}

bool isPlainIdentifier(std::string_view name) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (name.empty() || !letter(name[0])) return false;
  for (char c : name.substr(1))
    if (!letter(c) && !digit(c)) return false;
  return true;
}

// The table name is spliced into SQL text: only a plain identifier may get there.
std::string checkedTable(std::string_view table) {
  if (!isPlainIdentifier(table)) RaiseInvalidTableName(table);
  return std::string(table);
}

Statement prepare(sqlite3* connection, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
    raiseFrom(connection);
  return Statement(statement);
}

void bindText(sqlite3* connection, sqlite3_stmt* statement, int index, std::string_view text) {
  // SQLITE_TRANSIENT: SQLite copies the text, so the caller's buffer may go away before the step.
  if (sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    raiseFrom(connection);
}

// One step; true when it gave a row.
bool step(sqlite3* connection, sqlite3_stmt* statement) {
  int result = sqlite3_step(statement);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  raiseFrom(connection);
}

void execute(sqlite3* connection, const std::string& sql) {
  Statement statement = prepare(connection, sql);
  while (step(connection, statement.get())) {
  }
}

// A column of the current row as text; NULL gives "".
std::string columnText(sqlite3_stmt* statement, int column) {
  const auto* text = sqlite3_column_text(statement, column);
  int bytes = sqlite3_column_bytes(statement, column);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes));
}

// The value text stored under key, or "" when there is no row.
std::string readValue(sqlite3* c, const std::string& table, std::string_view key) {
  Statement statement = prepare(c, "SELECT value FROM " + table + " WHERE key = ? ");
  bindText(c, statement.get(), 1, key);
  if (!step(c, statement.get())) return {};
  return columnText(statement.get(), 0);
}

void writeValue(sqlite3* c, const std::string& table, std::string_view key, std::string_view value) {
  Statement statement =
      prepare(c, "INSERT INTO " + table + " VALUES(?, ?)\n  ON CONFLICT(key) DO UPDATE SET value=excluded.value\n  ");
  bindText(c, statement.get(), 1, key);
  bindText(c, statement.get(), 2, value);
  while (step(c, statement.get())) {
  }
}

// The table's definition in the create statement; SQLite keeps it as "CREATE TABLE " and this.
std::string definition(const std::string& table) {
  return table + " (\n    key TEXT NOT NULL UNIQUE,\n    value TEXT NOT NULL\n  )";
}

// Letter case and blanks mean nothing to SQL outside quotes, and a definition with quotes is none the
// store made.
std::string withoutCaseAndBlanks(std::string_view sql) {
  std::string result;
  for (char c : sql) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
    result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return result;
}

// The schema's entries of the table must be what the create statement makes: the table with that
// definition (up to letter case and blanks) and the index SQLite made for UNIQUE, nothing else. So no
// view, no virtual table, no other columns, no computed column, CHECK or DEFAULT expression, no index
// computed on every write and no trigger, all of which would run the file's own SQL in our statements.
void checkLayout(sqlite3* c, const std::string& table) {
  const std::string expected = withoutCaseAndBlanks("CREATE TABLE " + definition(table));
  Statement statement = prepare(c, "SELECT type, sql FROM sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE");
  bindText(c, statement.get(), 1, table);
  int tables = 0, uniqueIndexes = 0, others = 0;
  while (step(c, statement.get())) {
    const std::string type = columnText(statement.get(), 0);
    const bool hasSql = sqlite3_column_type(statement.get(), 1) != SQLITE_NULL;
    if (type == "table" && hasSql && withoutCaseAndBlanks(columnText(statement.get(), 1)) == expected)
      ++tables;
    else if (type == "index" && !hasSql)
      ++uniqueIndexes;
    else
      ++others;
  }
  if (tables != 1 || uniqueIndexes != 1 || others != 0) RaiseDbError("not a key/value table: " + table);
}

// For the check of the table's structure and the value's statement: texts up to MAX_TEXT_BYTES, and,
// with the structure only, no instruction bound.
class ValueScope {
 public:
  ValueScope(sqlite3* c, bool unbounded) : c_(c), unbounded_(unbounded) {
    sqlite3_limit(c_, SQLITE_LIMIT_LENGTH, MAX_TEXT_BYTES);
    if (unbounded_) sqlite3_progress_handler(c_, 0, nullptr, nullptr);
  }
  ~ValueScope() {
    sqlite3_limit(c_, SQLITE_LIMIT_LENGTH, MAX_SQL_BYTES);
    if (unbounded_) boundStatements(c_);
  }
  ValueScope(const ValueScope&) = delete;
  ValueScope& operator=(const ValueScope&) = delete;

 private:
  sqlite3* c_;
  bool unbounded_;
};

// The table's b-trees, checked page by page before any statement seeks in them: every page and
// overflow page is used once, so no page is its own child and no overflow chain names itself or
// another's pages, and a seek then copies no key more than once. Unchecked, a key of tens of MB on
// a chain naming itself was read whole at each of 3 comparisons on each of 20 levels of an index
// whose root is its own child: 4 GB copied in one VM instruction, which the instruction bound never
// sees. The check's own work grows with the file's size alone (a table of the checked layout has no
// expression to evaluate per row), so it runs without the instruction bound, which it would pass in
// any store of more than about 60 rows. A fault is reported as SQLite reports damage.
void checkStructure(sqlite3* c, const std::string& table) {
  ValueScope scope(c, true);
  Statement statement = prepare(c, "PRAGMA quick_check(" + table + ")");
  if (!step(c, statement.get()) || columnText(statement.get(), 0) != "ok") RaiseDbError(sqlite3_errstr(SQLITE_CORRUPT));
}

// One transaction for a call's statements, so that the checks and the statements they cover see one
// state of the file: no other connection commits between them. Left open by an error, it is rolled
// back by rollback(). A call that writes takes the write lock at its begin: SQLite never waits for a
// lock when a transaction that already reads would go on to write (two such would wait for each other
// forever), so a write begun as a read would fail at once when it met another's write lock. A store
// that cannot be written is read under it as under a read's begin; its write then fails as before.
void begin(sqlite3* c, bool writes) { execute(c, writes ? "BEGIN IMMEDIATE" : "BEGIN"); }
void commit(sqlite3* c) { execute(c, "COMMIT"); }
void rollback(sqlite3* c) {
  if (!sqlite3_get_autocommit(c)) sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace

std::string_view StorageTypeName(StorageType type) {
  return type == StorageType::SystemStorage ? "SystemStorage" : "UserStorage";
}

std::ostream& operator<<(std::ostream& out, StorageType type) { return out << StorageTypeName(type); }

std::filesystem::path path(StorageType type) {
  if (type == StorageType::SystemStorage) {
    return (systemStorageDir.empty() ? ExecutableDir() : systemStorageDir) / DATABASE_FILE;
  }
  std::filesystem::path folder = UserDataDir() / PathFromUtf8(AppName());
  CreateDirs(folder);
  return folder / DATABASE_FILE;
}

namespace {

// The store's connection, opened on first use; a refused store raises its refusal again. The call may
// wait for another connection's lock until STORE_LOCK_WAIT from now.
sqlite3* connectionOf(StorageType type) {
  OpenStore& store = db[type];
  if (!store.refusal.empty()) RaiseDbError(store.refusal);
  if (!store.connection) {
    std::string name;
    try {
      name = PathToUtf8(std::filesystem::absolute(path(type)));
      store.connection = openDefensively(name);
    } catch (const Error& e) {
      // Unless the guard only failed to look at the file this time.
      if (name.empty() || StoreFileFailure(name).empty()) store.refusal = e.message();
      throw;
    }
    sqlite3_busy_handler(store.connection.get(), waitForLock, &store.lockDeadline);
  }
  store.lockDeadline = std::chrono::steady_clock::now() + STORE_LOCK_WAIT;
  return store.connection.get();
}

// A store is not tried again in this run when the guard refused one of its files, or when it failed
// its opening or its checks (checking), unless another connection only held a lock or the guard only
// failed to look at a file this time. The failed call's transaction is rolled back.
void refuse(StorageType type, sqlite3* connection, const Error& error, bool checking) {
  const int code = sqlite3_errcode(connection) & 0xff;
  const bool forNow = code == SQLITE_BUSY || code == SQLITE_LOCKED || heldFile(connection);
  rollback(connection);
  if (refusalOf(connection).empty() && (!checking || forNow)) return;
  OpenStore& store = db[type];
  store.refusal = error.message();
  store.connection.reset();
}

// In one transaction: the table made when it does not exist, its layout and structure checked, then
// statement (the value's, or none; one that writes when writes) run. A failure refuses the store as
// refuse() says.
template <class Body>
auto checkedCall(StorageType type, std::string_view table, bool writes, Body statement) {
  const std::string name = checkedTable(table);
  sqlite3* c = connectionOf(type);
  bool checking = true;
  try {
    begin(c, writes);
    execute(c, "CREATE TABLE IF NOT EXISTS " + definition(name));
    checkLayout(c, name);
    checkStructure(c, name);
    checking = false;
    auto result = [&] {
      ValueScope scope(c, false);
      return statement(c, name);
    }();
    commit(c);
    return result;
  } catch (const Error& e) {
    refuse(type, c, e, checking);
    throw;
  }
}

}  // namespace

void ensureExists(StorageType type) { connectionOf(type); }

void ensureExists(StorageType type, std::string_view table) {
  checkedCall(type, table, false, [](sqlite3*, const std::string&) { return true; });
}

template <class T>
T Load(std::string_view key, T defaultValue, std::string_view table, StorageType type) {
  const std::string text =
      checkedCall(type, table, false, [&](sqlite3* c, const std::string& name) { return readValue(c, name, key); });
  if (text.empty()) return defaultValue;
  try {
    return FromJsonText<T>(text);
  } catch (const Error& e) {
    // The file is outside input (damaged, edited by hand, written by another version): a value that
    // is no T must not keep the program from starting, so it reads as never stored.
    LogWarn("Stored value of \"", key, "\" in ", table, " (", StorageTypeName(type), ") ignored: ", e.message());
    return defaultValue;
  }
}

template <class T>
void Store(std::string_view key, T value, std::string_view table, StorageType type) {
  checkedCall(type, table, true, [&](sqlite3* c, const std::string& name) {
    writeValue(c, name, key, ToJsonText(value));
    return true;
  });
}

template int32_t Load<int32_t>(std::string_view, int32_t, std::string_view, StorageType);
template int64_t Load<int64_t>(std::string_view, int64_t, std::string_view, StorageType);
template double Load<double>(std::string_view, double, std::string_view, StorageType);
template bool Load<bool>(std::string_view, bool, std::string_view, StorageType);
template void Store<int32_t>(std::string_view, int32_t, std::string_view, StorageType);
template void Store<int64_t>(std::string_view, int64_t, std::string_view, StorageType);
template void Store<double>(std::string_view, double, std::string_view, StorageType);
template void Store<bool>(std::string_view, bool, std::string_view, StorageType);

void resetStorage(const std::filesystem::path& systemDir) {
  db.clear();
  systemStorageDir = systemDir;
}

}  // namespace vondrel
