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
// they cannot make the program hang or swell, nor act on other files: every store the guard accepts
// (storage.db up to 4 MiB, its journal up to 8 MiB) is read or written within 1 s and 256 MB, or
// refused with "DbError".
// - Both stores are opened through a guard of the engine's (storage_vfs.hpp): a VFS wrapping the
//   platform's default one, which SQLite asks for every file it opens, looks for, deletes, reads or
//   writes, so the rules hold whenever SQLite acts (it looks for a hot journal again at every statement
//   that takes a fresh lock), not only when the store is opened. A store's name is used as the program
//   reached it: no link on the way is resolved, so a linked home or data folder works and the journal
//   stays beside the store. The guard:
//   - opens only the store's storage.db and its rollback journal storage.db-journal (and SQLite's
//     unnamed temporary files); any other named file (a super-journal, a WAL or shared-memory file, any
//     other path) is refused, and none is deleted but the store's own journal;
//   - answers that a named super-journal (or any file but the store's own) does not exist, so SQLite
//     neither reads nor deletes it;
//   - offers no shared memory or memory mapping: the stores never use write-ahead logging;
//   - never lets storage.db grow past 4 MiB nor the journal past 8 MiB, and asks storage.db's size
//     whenever SQLite begins a read;
//   - reads the journal's size, first 28 bytes and last 8 bytes whenever SQLite opens it;
//   - reads storage.db in blocks of 64 KiB, kept only while SQLite holds its lock.
//   The store counts as damaged, the call raises "DbError" "<file> <why>", and no file is touched (the
//   store, the files beside it, a link's target, a file a journal names), when:
//   - storage.db, or storage.db-journal, is a link (on Windows a reparse point that stands for another
//     name, such as a symbolic link or junction; a cloud placeholder or deduplicated file is a file), no
//     regular file, or a file with more than one name (a hard link: the other name's file would be
//     written, or its journal's name alone deleted), looked at whenever SQLite opens it;
//   - storage.db is longer than 4 MiB when SQLite begins a read (planted so, or grown so since);
//   - storage.db's header declares write-ahead logging (which would leave a WAL file beside it);
//   - storage.db-wal exists (a link included): SQLite would apply it;
//   - storage.db-journal, when SQLite opens it, is longer than 8 MiB, names a super-journal (ends in
//     the journal magic: the stores never commit across databases, and SQLite would read the named file
//     whole and delete it), or its first header records an original size over 4 MiB (pages times page
//     size, an invalid page size counted as 64 KiB: the rollback would size the store to it); the open
//     is refused, so SQLite neither plays back, truncates nor deletes it;
//   - a write would take storage.db past 4 MiB or the journal past 8 MiB.
//   An ordinary hot journal (left by a crash during a write) is rolled back by SQLite as usual, and
//   locking goes to the platform unchanged: two processes may use one store in turn, and at once.
// - SQLite's defensive mode, the schema untrusted (it may call no function with side effects), views
//   and triggers never run.
// - SQLite's own limits, set before the first statement (which parses the whole schema): one SQL
//   text, schema entries included, 1,000 bytes (the store's statements and its table's entry take
//   under 100 besides the table name), and so any text read from the schema ("string or blob too
//   big"); 100 columns; expression depth 10; 3 terms in a compound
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
// - Each call runs in one transaction (so no other connection's commit comes between its checks and
//   its statement): the create statement, the layout check, a check of the table's structure, then
//   the value's statement. A Store takes the write lock at the transaction's begin, a Load or
//   ensureExists its first lock with the create statement (a write only when the table is missing):
//   SQLite waits for no lock that a transaction already reading needs in order to write. The
//   structure check (SQLite's quick_check of the table) reads every page of the table's and its index's
//   b-trees and overflow chains: a page used twice (a page that is its own child, an overflow chain
//   that names itself or another's pages), leaves at unequal depths, a wrong count of entries or a NULL
//   raises "DbError" "database disk image is malformed". Unchecked, an index whose root was its own
//   child with keys on an overflow page naming itself made one Load of a 64 MiB store copy 4 GB in a
//   single VM instruction (13 to 19 s). The check runs without the instruction bound (the layout check
//   leaves it no expression to evaluate); its work grows with the file's size alone: up to 0.03 s of
//   CPU natively and 0.15 s under Wine for the most rows 4 MiB hold, less for an index as deep as
//   SQLite goes filling them. A sound store of the game's few rows is read faster than before the
//   check, the call's statements sharing one lock.
// - A key, value or row longer than 1 MiB (1,048,576 bytes) raises "DbError" "string or blob too
//   big" (a Store of that key replaces the value); a store holds three such values.
// - A store refused while it is opened or checked (the open, the schema, the table's layout and
//   structure), or whose file the guard refused at any call, stays refused for the rest of the run:
//   every later call raises the same error at once without touching the files. A lock held by another
//   connection (another copy of the program, or any program reading the file) is the exception: the
//   call waits for it, STORE_LOCK_WAIT at most in all, then raises "DbError" "database is locked", and
//   the next call tries again. So is a file the guard could not look at ("<file> could not be
//   examined: <the system's message>": on Windows, access denied, a sharing or lock violation, as
//   while another program holds the file, still so after 10 retries over 1.375 s): that call fails
//   and the next tries again. A failed call's transaction is rolled back. The wait is a sleep, not
//   work: the instruction bound and the limits above are the same whether a call waited or not.
// - SQLite's page cache is its default, 2 MB per store; nothing reads the whole file.
//
// SQLite 3.31 or later is needed (views and triggers off, the untrusted schema).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace vondrel {

enum class StorageType : uint8_t { SystemStorage = 0, UserStorage = 1 };

// How long one call waits, in all, for locks that another connection holds on its store. Another copy
// of the program holds a store for one call at a time, a few milliseconds (0.15 s of CPU under Wine
// for a store at its bound): a second covers that several times over on a busy machine, and a frame
// that meets a lock held for longer (a program that keeps a transaction open) is held up that long.
constexpr std::chrono::milliseconds STORE_LOCK_WAIT{1000};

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
