// Key/value storage over SQLite: the open connections per store, their defensive set-up, the three
// statements, the table's layout check and the JSON encoding of the values.
#include "storage.hpp"

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <unordered_map>

#include "core/errors.hpp"  // Required for: RaiseDbError, RaiseInvalidTableName
#include "core/json.hpp"    // Required for: ToJsonText, FromJsonText
#include "core/log.hpp"     // Required for: LogWarn
#include "core/paths.hpp"   // Required for: ExecutableDir, UserDataDir, CreateDirs
#include "core/utils.hpp"   // Required for: AppName

namespace vondrel {

namespace {

// Views and triggers off and the trusted schema off came with SQLite 3.31.
static_assert(SQLITE_VERSION_NUMBER >= 3031000, "the stores need SQLite 3.31 or later");

constexpr const char* DATABASE_FILE = "storage.db";

// The limits the header states.
constexpr int MAX_TEXT_BYTES = 1 << 20;
constexpr auto STATEMENT_TIME = std::chrono::milliseconds(250);
// SQLite looks at the handler on its loops' jumps only; reading the clock every thousand VM
// instructions costs nothing measurable.
constexpr int INSTRUCTIONS_PER_CHECK = 1000;

struct CloseDatabase {
  void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// The open stores; never closed by the program.
std::unordered_map<StorageType, Database> db;

// Set by resetStorage for tests; empty means the executable's directory.
std::filesystem::path systemStorageDir;

// When the statement being prepared or run must stop. Main thread only, one statement at a time.
std::chrono::steady_clock::time_point statementDeadline;

// SQLite's progress handler: non-zero interrupts the statement ("interrupted").
int overTime(void*) { return std::chrono::steady_clock::now() > statementDeadline ? 1 : 0; }

[[noreturn]] void raiseFrom(sqlite3* connection) { RaiseDbError(sqlite3_errmsg(connection)); }

// The file's content decides what a statement does, so nothing in it may run code of its own (views,
// triggers, functions the schema names), and every statement is bounded in text size and time.
Database openDefensively(const std::string& file) {
  sqlite3* opened = nullptr;
  int result = sqlite3_open(file.c_str(), &opened);
  Database connection(opened);  // a failed open still gives a handle that holds the message
  if (result != SQLITE_OK) {
    if (opened == nullptr) RaiseDbError(sqlite3_errstr(result));
    raiseFrom(opened);
  }
  const std::pair<int, int> options[] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                                         {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                         {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
                                         {SQLITE_DBCONFIG_ENABLE_VIEW, 0}};
  for (auto [option, value] : options) {
    result = sqlite3_db_config(opened, option, value, static_cast<int*>(nullptr));
    if (result != SQLITE_OK) RaiseDbError(sqlite3_errstr(result));  // a library older than the header
  }
  sqlite3_limit(opened, SQLITE_LIMIT_LENGTH, MAX_TEXT_BYTES);
  sqlite3_progress_handler(opened, INSTRUCTIONS_PER_CHECK, overTime, nullptr);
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

// Starts the statement's time: preparing reads the schema, running it reads the table.
Statement prepare(sqlite3* connection, const std::string& sql) {
  statementDeadline = std::chrono::steady_clock::now() + STATEMENT_TIME;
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
// definition (up to letter case and blanks) and the index SQLite made for UNIQUE, nothing else. So no view, no virtual table, no other columns, no
// computed column, CHECK or DEFAULT expression, no index computed on every write and no trigger, all
// of which would run the file's own SQL in our statements.
void checkLayout(sqlite3* c, const std::string& table) {
  const std::string expected = withoutCaseAndBlanks("CREATE TABLE " + definition(table));
  Statement statement = prepare(c, "SELECT type, sql FROM sqlite_schema WHERE tbl_name = ?1 COLLATE NOCASE");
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

void ensureExists(StorageType type) {
  if (db.contains(type)) return;
  db.emplace(type, openDefensively(PathToUtf8(path(type))));
}

void ensureExists(StorageType type, std::string_view table) {
  std::string name = checkedTable(table);
  ensureExists(type);
  sqlite3* c = db.at(type).get();
  execute(c, "CREATE TABLE IF NOT EXISTS " + definition(name));
  checkLayout(c, name);
}

template <class T>
T Load(std::string_view key, T defaultValue, std::string_view table, StorageType type) {
  ensureExists(type, table);
  std::string text = readValue(db.at(type).get(), checkedTable(table), key);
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
  ensureExists(type, table);
  writeValue(db.at(type).get(), checkedTable(table), key, ToJsonText(value));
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
