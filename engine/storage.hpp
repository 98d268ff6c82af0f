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
// A store's file and the files SQLite finds beside it are outside input, opened defensively so that
// they cannot make the program hang or swell, nor act on other files: a store under 1 MB is read or
// written within 1 s and 256 MB, or refused with "DbError".
// - Before a store is opened, what lies beside it is looked at; SQLite would act on it during the first
//   statement. The store counts as damaged, and neither it nor any file beside it or named by it is
//   touched, when:
//   - storage.db exists but is no regular file, or its header declares write-ahead logging (which
//     would leave a WAL file beside it);
//   - storage.db-wal exists: the stores never use write-ahead logging, and SQLite would apply it;
//   - storage.db-journal is no regular file, is longer than 128 MiB, names a super-journal (ends in
//     the journal magic: the stores never commit across databases, and SQLite would read the named
//     file whole and delete it), or its first header records an original size over 64 MiB (pages
//     times page size, an invalid page size counted as 64 KiB: the rollback would size the store to
//     it). Only those 28 header bytes and the last 8 bytes are read.
//   An ordinary hot journal (left by a crash during a write) is rolled back by SQLite as usual.
// - SQLite's defensive mode, the schema untrusted (it may call no function with side effects), views
//   and triggers never run.
// - SQLite's own limits, set before the first statement (which parses the whole schema): one SQL
//   text, schema entries included, 1,000 bytes (the store's statements and its table's entry take
//   under 100 besides the table name); 100 columns; expression depth 10; 3 terms in a compound
//   select; 25,000 VM operations in one statement; 8 function arguments; no attached databases; LIKE
//   patterns of 50 bytes; 10 parameters; trigger depth 1; no worker threads.
// - Each statement is bounded by work, not by the clock: it is stopped ("DbError" "interrupted") after
//   1,000 VM instructions, the same on every machine however busy. A sound statement takes under 50;
//   reading the schema takes about 7 an entry, so a store of more than about 140 schema entries is
//   refused, and with the text limit no schema of over about 140 kB is ever parsed (measured: 130
//   entries of 1,000-byte CHECK lists, the most the bounds let through, parse in 0.05 to 0.09 s of
//   CPU within 8 MB of SQLite's memory; the first statement of a store of 1,000 views is stopped).
// - The table must be what the create statement makes: its definition, up to letter case and blanks,
//   and the index SQLite makes for UNIQUE, with no other index or trigger on it. Anything else (a
//   view, other or computed columns, CHECK or DEFAULT expressions, an index on an expression) raises
//   "DbError" "not a key/value table: <table>" before any read or write, and the file is not touched.
// - A key, value or row longer than 1 MiB (1,048,576 bytes) raises "DbError" "string or blob too
//   big" (a Store of that key replaces the value).
// - A store refused while it is opened or checked (the files beside it, the open, the schema, the
//   table's layout) stays refused for the rest of the run: every later call raises the same error at
//   once without touching the files. A lock held by another connection ("database is locked") is the
//   exception: the next call tries again.
// - SQLite's page cache is its default, 2 MB per store; nothing reads the whole file.
//
// SQLite 3.31 or later is needed (views and triggers off, the untrusted schema).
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
