// The stores' guard between SQLite and the file system: a VFS of the engine's that wraps the platform's
// default one (unix, win32), through which both stores are opened, so that every file SQLite touches
// for a store is checked at the moment SQLite acts on it, at every statement of the run. The rules it
// keeps are stated in storage.hpp. Main thread only, like the stores.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/os.hpp"  // Required for: EntryLook

namespace vondrel {

// A store's database file never grows past this, nor its rollback journal past the other; a journal
// whose header records an original store size over the first is never played back. The first bounds
// the work of every read of a store (its structure check grows with the file's size) and leaves room
// for three values of the largest size read; the journal holds the store's pages and its headers.
inline constexpr uint64_t MAX_STORE_BYTES = uint64_t{4} << 20;
inline constexpr uint64_t MAX_JOURNAL_BYTES = 2 * MAX_STORE_BYTES;

// The guard's VFS name for sqlite3_open_v2; registered with SQLite on the first call.
const char* StoreVfsName();

// Why the guard refused a file of the store whose database file SQLite opened as dbFile ("storage.db
// is a link", "storage.db-journal names a super-journal", ...), or "" when it refused none since that
// file was last opened. A refusal stays until SQLite opens the file again.
std::string StoreFileRefusal(std::string_view dbFile);

// The extended result code of a request the guard failed without refusing the store: a look at a
// file that the system kept refusing past the guard's retries, as it does while another program
// holds the file for a moment. An I/O error (SQLITE_IOERR) of the guard's own.
inline constexpr int STORE_FILE_HELD = 10 | (0xf0 << 8);

// Why the guard last failed a request for a file of that store with STORE_FILE_HELD ("storage.db-journal
// could not be examined: Access is denied."), or "". Kept until the file is opened again: it tells
// what a call's STORE_FILE_HELD was about, and alone says nothing of the call.
std::string StoreFileFailure(std::string_view dbFile);

// For tests: the look the guard takes at a store's files (os::LookAtEntry unless set), as a stand-in
// for the system's; nullptr restores the system's. Returns the look set before.
using EntryLookFunction = EntryLook (*)(const std::filesystem::path& path, bool names);
EntryLookFunction SetStoreFileLook(EntryLookFunction look);

}  // namespace vondrel
