// Key/value storage over SQLite: the open connections per store, the three statements and the JSON
// encoding of the values.
#include "storage.hpp"

#include <sqlite3.h>

#include <memory>
#include <unordered_map>

#include "core/errors.hpp"  // Required for: RaiseDbError, RaiseInvalidTableName
#include "core/json.hpp"    // Required for: ToJsonText, FromJsonText
#include "core/log.hpp"     // Required for: LogWarn
#include "core/paths.hpp"   // Required for: ExecutableDir, UserDataDir, CreateDirs
#include "core/utils.hpp"   // Required for: AppName

namespace vondrel {

namespace {

constexpr const char* DATABASE_FILE = "storage.db";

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

[[noreturn]] void raiseFrom(sqlite3* connection) { RaiseDbError(sqlite3_errmsg(connection)); }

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

// The value text stored under key, or "" when there is no row.
std::string readValue(sqlite3* c, const std::string& table, std::string_view key) {
  Statement statement = prepare(c, "SELECT value FROM " + table + " WHERE key = ? ");
  bindText(c, statement.get(), 1, key);
  if (!step(c, statement.get())) return {};
  const auto* text = sqlite3_column_text(statement.get(), 0);
  int bytes = sqlite3_column_bytes(statement.get(), 0);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes));
}

void writeValue(sqlite3* c, const std::string& table, std::string_view key, std::string_view value) {
  Statement statement =
      prepare(c, "INSERT INTO " + table + " VALUES(?, ?)\n  ON CONFLICT(key) DO UPDATE SET value=excluded.value\n  ");
  bindText(c, statement.get(), 1, key);
  bindText(c, statement.get(), 2, value);
  while (step(c, statement.get())) {
  }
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
  std::string file = PathToUtf8(path(type));
  sqlite3* opened = nullptr;
  int result = sqlite3_open(file.c_str(), &opened);
  Database connection(opened);  // a failed open still gives a handle that holds the message
  if (result != SQLITE_OK) {
    if (opened == nullptr) RaiseDbError(sqlite3_errstr(result));
    raiseFrom(opened);
  }
  db.emplace(type, std::move(connection));
}

void ensureExists(StorageType type, std::string_view table) {
  std::string name = checkedTable(table);
  ensureExists(type);
  execute(db.at(type).get(),
          "CREATE TABLE IF NOT EXISTS " + name + " (\n    key TEXT NOT NULL UNIQUE,\n    value TEXT NOT NULL\n  )");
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
