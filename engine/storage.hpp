// Key/value storage: small values (ints, floats, flags) kept between runs in two SQLite databases,
// the system store beside the executable and the user store in a folder named after the executable
// under the user's application-data directory. A value is stored as its JSON text under a text key
// in a named table with the columns key (TEXT, NOT NULL, UNIQUE) and value (TEXT, NOT NULL); a key
// never stored reads back as the caller's default. Main thread only.
//
// Keys and values reach SQLite only as bound text parameters. The table name cannot be bound, so it
// is spliced into the statements; it must be a plain identifier (an ASCII letter or "_", then
// letters, digits or "_"), anything else raises "DbError" before any statement is built.
//
// A store is opened on first use and stays open until the process ends. SQLite errors raise
// "DbError" with SQLite's own message.
//
// A store's file is outside input, opened defensively so that it cannot make the program hang or
// swell (a store under 1 MB is read or written within 1 s and 256 MB):
// - SQLite's defensive mode, the schema untrusted (it may call no function with side effects), views
//   and triggers never run.
// - The table must be what the create statement makes: its definition, up to letter case and blanks,
//   and the index SQLite makes for UNIQUE, with no other index or trigger on it. Anything else (a
//   view, other or computed columns, CHECK or DEFAULT expressions, an index on an expression) raises
//   "DbError" "not a key/value table: <table>" before any read or write, and the file is not touched.
// - A key, value or row longer than 1 MiB (1,048,576 bytes) raises "DbError" "string or blob too
//   big" (a Store of that key replaces the value).
// - A statement that runs longer than 250 ms is stopped: "DbError" "interrupted". The time counts
//   from the statement's preparation, which reads the schema first, so a schema slow to read or to
//   apply is refused so on every use, whatever the file's size (measured: stores with 1 MB and 5 MB
//   of triggers on the table, refused after 0.3 to 0.5 s per use within 72 MB).
// - SQLite's page cache is its default, 2 MB per store; nothing reads the whole file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace vondrel {

enum class StorageType : uint8_t { SystemStorage = 0, UserStorage = 1 };

// "SystemStorage", "UserStorage".
std::string_view StorageTypeName(StorageType type);
std::ostream& operator<<(std::ostream& out, StorageType type);

// The database file of a store: ExecutableDir()/storage.db, or UserDataDir()/AppName()/storage.db,
// whose folder is created first (with its parents; an existing folder is no error).
std::filesystem::path path(StorageType type);

// Opens the store's database when it is not yet open; with a table, then creates the table when it
// does not exist.
void ensureExists(StorageType type);
void ensureExists(StorageType type, std::string_view table);

// The value stored under key, or defaultValue when the key was never stored. T is int32_t, int64_t,
// double or bool; a stored text that is no T (or out of T's range) also gives defaultValue, with a
// warning in the log.
template <class T>
T Load(std::string_view key, T defaultValue, std::string_view table, StorageType type);

// Stores value under key: a new key is inserted, an existing key has its value replaced.
template <class T>
void Store(std::string_view key, T value, std::string_view table, StorageType type);

// For tests: closes and forgets every open store, and puts the system store in dir instead of the
// executable's directory (an empty dir restores that). The program never calls it.
void resetStorage(const std::filesystem::path& systemDir = {});

}  // namespace vondrel
