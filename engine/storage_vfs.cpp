// The stores' guard: a VFS that answers every name SQLite gives it and wraps every file it opens,
// handing the work to the platform's default VFS only where a store's rules allow it. The rules are
// stated in storage.hpp; this file keeps them.
//
// Dependencies: SQLite's VFS interface; the core's look at a file's own kind and names
// (os::LookAtEntry).
#include "storage_vfs.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "core/errors.hpp"  // Required for: RaiseDbError
#include "core/os.hpp"      // Required for: os::LookAtEntry
#include "core/paths.hpp"   // Required for: PathFromUtf8, PathToUtf8

namespace vondrel {

namespace {

constexpr const char* VFS_NAME = "vondrel-store";
static_assert((STORE_FILE_HELD & 0xff) == SQLITE_IOERR, "an I/O error");

// The names SQLite gives the files beside a database: its rollback journal, WAL and shared memory.
constexpr std::string_view JOURNAL_SUFFIX = "-journal";
constexpr std::string_view WAL_SUFFIX = "-wal";
constexpr std::string_view SHM_SUFFIX = "-shm";

// The magic that begins a rollback journal's header and ends its super-journal trailer.
constexpr uint8_t JOURNAL_MAGIC[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
// The first header: magic, record count, checksum seed, original size in pages, sector size, page size.
constexpr size_t JOURNAL_HEADER_BYTES = 28;
constexpr size_t ORIGINAL_PAGES_AT = 16;
constexpr size_t PAGE_SIZE_AT = 24;
constexpr uint32_t MAX_PAGE_SIZE = 65536;
// The database header's write and read versions: 1 for a rollback journal, 2 for write-ahead logging.
constexpr size_t FILE_FORMAT_AT = 18;

// The bounds in whole MiB, as the refusals name them.
constexpr uint64_t MIB = uint64_t{1} << 20;
static_assert(MAX_STORE_BYTES == 4 * MIB && MAX_JOURNAL_BYTES == 8 * MIB, "the refusals below name the bounds");
constexpr std::string_view STORE_TOO_LONG = "is longer than 4 MiB";
constexpr std::string_view JOURNAL_TOO_LONG = "is longer than 8 MiB";
constexpr std::string_view ORIGINAL_SIZE_TOO_LARGE = "records an original size over 4 MiB";
constexpr std::string_view STORE_GROWTH = "would grow past 4 MiB";
constexpr std::string_view JOURNAL_GROWTH = "would grow past 8 MiB";

// A store SQLite has open through the guard, or one whose file the guard refused or could not look at.
struct Store {
  int openFiles = 0;    // its database file's open handles
  std::string refusal;  // why the guard refused one of its files; the first reason stays
  std::string failure;  // why the guard last failed a request for one of its files with STORE_FILE_HELD
};

using Stores = std::map<std::string, Store, std::less<>>;

// By database file name as SQLite gave it. An entry goes with its last handle unless it holds a
// refusal or failure, which stays for the caller to read until the file is opened again. Never
// destroyed: the stores' connections close at the program's end, in the destruction of statics of
// other files.
Stores& stores() {
  static Stores* const open = new Stores();
  return *open;
}

// The guard; pAppData is the platform's VFS.
sqlite3_vfs guard{};

sqlite3_vfs* platform() { return static_cast<sqlite3_vfs*>(guard.pAppData); }

enum class Role : uint8_t { Database, Journal, Temporary };

// A block of storage.db read whole: SQLite reads a page at a time (512 bytes at the smallest), and the
// structure check reads every page of a store, so a block read once serves up to 128 such reads
// (under Wine each read costs a round trip to its server: a check of 4 MiB in 512-byte pages read a
// page at a time took 0.5 s there). Dropped at every lock, unlock, write and truncation, so that it
// holds nothing SQLite's lock does not keep still.
constexpr size_t READ_AHEAD_BYTES = size_t{64} << 10;
struct ReadAhead {
  sqlite3_int64 start = -1;  // the block's offset; -1 when it holds nothing
  size_t valid = 0;          // its bytes before the file's end
  std::vector<uint8_t> bytes = std::vector<uint8_t>(READ_AHEAD_BYTES);
};

// SQLite's file object for a file opened through the guard: the guard's methods, then the platform's
// file object right behind it (the VFS's szOsFile covers both).
struct GuardedFile {
  sqlite3_file base;
  Role role;
  std::string_view name;   // as SQLite gave it, which keeps the text until xClose; empty for a temporary file
  std::string_view store;  // the store's database file name (the key in stores)
  ReadAhead* ahead;        // storage.db's block, made at its first read; freed by xClose

  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
static_assert(sizeof(GuardedFile) % 8 == 0, "the platform's file object behind it is 8-byte aligned");

GuardedFile* guarded(sqlite3_file* file) { return reinterpret_cast<GuardedFile*>(file); }

// >>refusals

// "<file> <why>", the file named as the user sees it in the store's folder.
std::string reason(std::string_view name, std::string_view why) {
  return PathToUtf8(PathFromUtf8(name).filename()) + " " + std::string(why);
}

Store& recordOf(std::string_view store) {
  auto it = stores().find(store);
  if (it == stores().end()) it = stores().emplace(std::string(store), Store{}).first;
  return it->second;
}

// Records why a file of the store was refused and gives SQLite the code to fail with.
int refuse(std::string_view store, std::string_view name, std::string_view why, int code) {
  Store& record = recordOf(store);
  if (record.refusal.empty()) record.refusal = reason(name, why);
  return code;
}

// Records why a request for a file of the store failed this time only and gives SQLite the code that
// says so, which SQLite hands on to the caller unchanged: the record may be older than the call, the
// code is not.
int fail(std::string_view store, std::string_view name, std::string_view why) {
  recordOf(store).failure = reason(name, why);
  return STORE_FILE_HELD;
}

// Forgets a store with no open handle and nothing to report.
void forgetIfIdle(Stores::iterator it) {
  if (it->second.openFiles == 0 && it->second.refusal.empty() && it->second.failure.empty()) stores().erase(it);
}

// The open store whose file name is name: its database (an empty suffix) or the file with the suffix.
std::optional<std::string_view> storeOf(std::string_view name, std::string_view suffix) {
  if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix) return std::nullopt;
  auto it = stores().find(name.substr(0, name.size() - suffix.size()));
  if (it == stores().end() || it->second.openFiles == 0) return std::nullopt;
  return std::string_view(it->first);
}

// A named file no store may use: refused, and recorded when it lies beside an open store (SQLite names
// nothing else while the stores' rules hold).
int refuseOther(std::string_view name, std::string_view why, int code) {
  for (std::string_view suffix : {JOURNAL_SUFFIX, WAL_SUFFIX, SHM_SUFFIX})
    if (auto store = storeOf(name, suffix)) return refuse(*store, name, why, code);
  return code;
}

// The look the guard takes at a store's files: the system's, or a test's stand-in.
EntryLookFunction entryLook = os::LookAtEntry;

// A look the system refuses as it does while another program holds the file for a moment is taken
// again, as SQLite's own Windows layer retries its file calls on the same errors: up to 10 more
// looks, the n-th after a pause of n times 25 ms (1.375 s in all), then the request fails.
constexpr int LOOK_RETRIES = 10;
constexpr std::chrono::milliseconds LOOK_RETRY_STEP{25};

EntryLook lookAt(std::string_view name, bool names) {
  const std::filesystem::path path = PathFromUtf8(name);
  EntryLook look = entryLook(path, names);
  for (int retry = 1; look.status == EntryLook::Status::Held && retry <= LOOK_RETRIES; ++retry) {
    std::this_thread::sleep_for(LOOK_RETRY_STEP * retry);
    look = entryLook(path, names);
  }
  return look;
}

// What a look that was still held tells the caller: the file that could not be examined and why.
std::string heldReason(const EntryLook& look) { return "could not be examined: " + look.error; }

// SQLITE_OK when SQLite may act on a store's database or journal where it lies (also when it does not
// exist); else code with the store's refusal recorded, or STORE_FILE_HELD when the file stayed held.
// A link is followed by nothing: neither it nor its target is touched. A file with another name (a
// hard link) is another program's file as much as the store's: writing it, or deleting the journal's
// name, would leave the damage under the other name.
int checkPlacement(std::string_view store, std::string_view name, int code) {
  const EntryLook look = lookAt(name, true);
  switch (look.status) {
    case EntryLook::Status::Missing:
      return SQLITE_OK;
    case EntryLook::Status::Held:
      return fail(store, name, heldReason(look));
    case EntryLook::Status::Failed:
      return refuse(store, name, "is not a regular file", code);
    case EntryLook::Status::Found:
      break;
  }
  if (look.kind == EntryKind::LinkToFile || look.kind == EntryKind::LinkToDirectory)
    return refuse(store, name, "is a link", code);
  if (look.kind != EntryKind::File) return refuse(store, name, "is not a regular file", code);
  // names 0: not to be examined (or gone since): SQLite cannot open it either
  if (look.names > 1) return refuse(store, name, "has more than one name", code);
  return SQLITE_OK;
}

uint32_t bigEndian32(const uint8_t* bytes) {
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

// Why SQLite may not use the rollback journal it has just opened, or "": a journal longer than its
// bound, one that names a super-journal (the stores never commit across databases; SQLite would read
// the named file whole and delete it), or one whose first header records an original size over the
// store's bound (pages times page size, an invalid page size counted as 64 KiB: the rollback would size
// the store to it). Reads the size, the 28 header bytes and the last 8 bytes.
std::string_view journalFault(sqlite3_file* journal) {
  sqlite3_int64 size = 0;
  if (journal->pMethods->xFileSize(journal, &size) != SQLITE_OK || size < 0) return "cannot be read";
  if (static_cast<uint64_t>(size) > MAX_JOURNAL_BYTES) return JOURNAL_TOO_LONG;
  uint8_t tail[sizeof(JOURNAL_MAGIC)];
  if (size >= static_cast<sqlite3_int64>(sizeof(tail))) {
    if (journal->pMethods->xRead(journal, tail, sizeof(tail), size - sizeof(tail)) != SQLITE_OK)
      return "cannot be read";
    if (std::memcmp(tail, JOURNAL_MAGIC, sizeof(tail)) == 0) return "names a super-journal";
  }
  if (size < static_cast<sqlite3_int64>(JOURNAL_HEADER_BYTES)) return {};  // SQLite plays back no partial header
  uint8_t header[JOURNAL_HEADER_BYTES];
  if (journal->pMethods->xRead(journal, header, sizeof(header), 0) != SQLITE_OK) return "cannot be read";
  const uint64_t pages = bigEndian32(header + ORIGINAL_PAGES_AT);
  uint64_t pageSize = bigEndian32(header + PAGE_SIZE_AT);
  const bool validPageSize = pageSize >= 512 && pageSize <= MAX_PAGE_SIZE && (pageSize & (pageSize - 1)) == 0;
  if (!validPageSize) pageSize = MAX_PAGE_SIZE;
  if (pages * pageSize > MAX_STORE_BYTES) return ORIGINAL_SIZE_TOO_LARGE;
  return {};
}

// >>file methods

uint64_t boundOf(const GuardedFile& file) {
  if (file.role == Role::Database) return MAX_STORE_BYTES;
  if (file.role == Role::Journal) return MAX_JOURNAL_BYTES;
  return UINT64_MAX;  // SQLite's temporary files for a statement, bounded by the statement's work
}

int refuseGrowth(const GuardedFile& file) {
  return refuse(file.store, file.name, file.role == Role::Database ? STORE_GROWTH : JOURNAL_GROWTH, SQLITE_FULL);
}

int closeFile(sqlite3_file* file) {
  GuardedFile* f = guarded(file);
  delete f->ahead;
  f->ahead = nullptr;
  const int result = f->real()->pMethods->xClose(f->real());
  if (f->role == Role::Database) {
    auto it = stores().find(f->store);
    --it->second.openFiles;
    forgetIfIdle(it);
  }
  return result;
}

void dropReadAhead(GuardedFile* f) {
  if (f->ahead != nullptr) f->ahead->start = -1;
}

// A read of storage.db served from its block, read first when it holds another; a read across two
// blocks goes to the platform. Past the file's end it fills zeros and reports a short read, as the
// platform's does.
int readAhead(GuardedFile* f, void* buffer, int amount, sqlite3_int64 offset) {
  sqlite3_file* real = f->real();
  const sqlite3_int64 start = offset - offset % static_cast<sqlite3_int64>(READ_AHEAD_BYTES);
  if (amount <= 0 || offset < 0 || offset + amount > start + static_cast<sqlite3_int64>(READ_AHEAD_BYTES))
    return real->pMethods->xRead(real, buffer, amount, offset);
  if (f->ahead == nullptr) f->ahead = new ReadAhead();
  ReadAhead& block = *f->ahead;
  if (block.start != start) {
    block.start = -1;
    const int result = real->pMethods->xRead(real, block.bytes.data(), static_cast<int>(READ_AHEAD_BYTES), start);
    if (result == SQLITE_IOERR_SHORT_READ) {
      sqlite3_int64 size = 0;
      if (real->pMethods->xFileSize(real, &size) != SQLITE_OK) return SQLITE_IOERR_READ;
      block.valid = size <= start ? 0 : static_cast<size_t>(std::min<sqlite3_int64>(size - start, READ_AHEAD_BYTES));
    } else if (result == SQLITE_OK) {
      block.valid = READ_AHEAD_BYTES;
    } else {
      return result;
    }
    block.start = start;
  }
  const size_t at = static_cast<size_t>(offset - start), wanted = static_cast<size_t>(amount);
  const size_t available = block.valid > at ? std::min(block.valid - at, wanted) : 0;
  std::memcpy(buffer, block.bytes.data() + at, available);
  if (available == wanted) return SQLITE_OK;
  std::memset(static_cast<uint8_t*>(buffer) + available, 0, wanted - available);
  return SQLITE_IOERR_SHORT_READ;
}

int readFile(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  GuardedFile* f = guarded(file);
  const int result = f->role == Role::Database ? readAhead(f, buffer, amount, offset)
                                               : f->real()->pMethods->xRead(f->real(), buffer, amount, offset);
  // Write-ahead logging would put a WAL file and shared memory beside the store.
  if (f->role == Role::Database && offset == 0 && amount > static_cast<int>(FILE_FORMAT_AT + 1) &&
      (result == SQLITE_OK || result == SQLITE_IOERR_SHORT_READ)) {
    const auto* header = static_cast<const uint8_t*>(buffer);
    if (header[FILE_FORMAT_AT] == 2 || header[FILE_FORMAT_AT + 1] == 2)
      return refuse(f->store, f->name, "uses write-ahead logging", SQLITE_IOERR_READ);
  }
  return result;
}

int writeFile(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  GuardedFile* f = guarded(file);
  dropReadAhead(f);
  if (offset < 0 || amount < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(amount) > boundOf(*f))
    return refuseGrowth(*f);
  return f->real()->pMethods->xWrite(f->real(), buffer, amount, offset);
}

int truncateFile(sqlite3_file* file, sqlite3_int64 size) {
  GuardedFile* f = guarded(file);
  dropReadAhead(f);
  if (size < 0 || static_cast<uint64_t>(size) > boundOf(*f)) return refuseGrowth(*f);
  return f->real()->pMethods->xTruncate(f->real(), size);
}

int syncFile(sqlite3_file* file, int flags) {
  return guarded(file)->real()->pMethods->xSync(guarded(file)->real(), flags);
}

// SQLite asks for the database's size whenever it begins a read: a store longer than its bound (made
// so, or grown so by another program since it was opened) is refused before SQLite reads it, so that
// every read's work stays within what the bound allows.
int fileSize(sqlite3_file* file, sqlite3_int64* size) {
  GuardedFile* f = guarded(file);
  const int result = f->real()->pMethods->xFileSize(f->real(), size);
  if (result == SQLITE_OK && f->role == Role::Database && static_cast<uint64_t>(*size) > MAX_STORE_BYTES)
    return refuse(f->store, f->name, STORE_TOO_LONG, SQLITE_IOERR_FSTAT);
  return result;
}

int lockFile(sqlite3_file* file, int lock) {
  dropReadAhead(guarded(file));
  return guarded(file)->real()->pMethods->xLock(guarded(file)->real(), lock);
}

int unlockFile(sqlite3_file* file, int lock) {
  dropReadAhead(guarded(file));
  return guarded(file)->real()->pMethods->xUnlock(guarded(file)->real(), lock);
}

int checkReservedLock(sqlite3_file* file, int* reserved) {
  return guarded(file)->real()->pMethods->xCheckReservedLock(guarded(file)->real(), reserved);
}

int controlFile(sqlite3_file* file, int operation, void* argument) {
  GuardedFile* f = guarded(file);
  // A size hint may make the platform allocate the file up to it.
  if (operation == SQLITE_FCNTL_SIZE_HINT &&
      static_cast<uint64_t>(*static_cast<sqlite3_int64*>(argument)) > boundOf(*f))
    return refuseGrowth(*f);
  return f->real()->pMethods->xFileControl(f->real(), operation, argument);
}

int sectorSize(sqlite3_file* file) { return guarded(file)->real()->pMethods->xSectorSize(guarded(file)->real()); }

int deviceCharacteristics(sqlite3_file* file) {
  return guarded(file)->real()->pMethods->xDeviceCharacteristics(guarded(file)->real());
}

// Version 1: no shared memory, so no write-ahead logging (which would need a WAL file and shared
// memory beside the store), and no memory mapping.
constexpr sqlite3_io_methods FILE_METHODS = {
    .iVersion = 1,
    .xClose = closeFile,
    .xRead = readFile,
    .xWrite = writeFile,
    .xTruncate = truncateFile,
    .xSync = syncFile,
    .xFileSize = fileSize,
    .xLock = lockFile,
    .xUnlock = unlockFile,
    .xCheckReservedLock = checkReservedLock,
    .xFileControl = controlFile,
    .xSectorSize = sectorSize,
    .xDeviceCharacteristics = deviceCharacteristics,
    .xShmMap = nullptr,
    .xShmLock = nullptr,
    .xShmBarrier = nullptr,
    .xShmUnmap = nullptr,
    .xFetch = nullptr,
    .xUnfetch = nullptr,
};

// >>VFS methods

int openFile(sqlite3_vfs*, const char* zName, sqlite3_file* file, int flags, int* outFlags) {
  GuardedFile* f = new (file) GuardedFile{{nullptr}, Role::Temporary, {}, {}, nullptr};
  if (zName != nullptr) {
    const std::string_view name = zName;
    if ((flags & SQLITE_OPEN_MAIN_DB) != 0) {
      auto it = stores().find(name);
      if (it == stores().end()) it = stores().emplace(std::string(name), Store{}).first;
      if (it->second.openFiles == 0) it->second.refusal.clear();
      it->second.failure.clear();
      if (int fault = checkPlacement(name, name, SQLITE_CANTOPEN); fault != SQLITE_OK) return fault;
      f->role = Role::Database;
      f->store = it->first;
    } else if (auto store = storeOf(name, JOURNAL_SUFFIX); store && (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0) {
      if (int fault = checkPlacement(*store, name, SQLITE_CANTOPEN); fault != SQLITE_OK) return fault;
      f->role = Role::Journal;
      f->store = *store;
    } else {
      return refuseOther(name, "may not be opened", SQLITE_CANTOPEN);
    }
    f->name = name;
  }
  sqlite3_file* real = f->real();
  real->pMethods = nullptr;
  const int result = platform()->xOpen(platform(), zName, real, flags, outFlags);
  if (result != SQLITE_OK) {
    if (real->pMethods != nullptr) real->pMethods->xClose(real);
    if (f->role == Role::Database) forgetIfIdle(stores().find(f->store));
    return result;
  }
  if (f->role == Role::Journal) {
    // Whenever SQLite opens the journal (its hot-journal check at every statement that takes a fresh
    // lock, its rollback, a write of the store's own): a refused open leaves the journal as it is.
    if (std::string_view fault = journalFault(real); !fault.empty()) {
      real->pMethods->xClose(real);
      return refuse(f->store, f->name, fault, SQLITE_CANTOPEN);
    }
  }
  if (f->role == Role::Database) ++stores().find(f->store)->second.openFiles;
  f->base.pMethods = &FILE_METHODS;
  return SQLITE_OK;
}

int deleteFile(sqlite3_vfs*, const char* zName, int syncDirectory) {
  const std::string_view name = zName;
  auto store = storeOf(name, JOURNAL_SUFFIX);
  if (!store) return refuseOther(name, "may not be deleted", SQLITE_IOERR_DELETE);
  if (int fault = checkPlacement(*store, name, SQLITE_IOERR_DELETE); fault != SQLITE_OK) return fault;
  return platform()->xDelete(platform(), zName, syncDirectory);
}

int accessFile(sqlite3_vfs*, const char* zName, int flags, int* result) {
  *result = 0;
  const std::string_view name = zName;
  if (auto store = storeOf(name, JOURNAL_SUFFIX)) {
    if (int fault = checkPlacement(*store, name, SQLITE_IOERR_ACCESS); fault != SQLITE_OK) return fault;
  } else if (auto walStore = storeOf(name, WAL_SUFFIX)) {
    // The stores never use write-ahead logging, and SQLite would apply the file to the store.
    const EntryLook look = lookAt(name, false);
    if (look.status == EntryLook::Status::Held) return fail(*walStore, name, heldReason(look));
    if (look.status != EntryLook::Status::Missing)
      return refuse(*walStore, name, "lies beside the store", SQLITE_IOERR_ACCESS);
    return SQLITE_OK;
  } else if (!storeOf(name, {})) {
    return SQLITE_OK;  // a super-journal or any other file is absent: SQLite neither reads nor deletes it
  }
  return platform()->xAccess(platform(), zName, flags, result);
}

// The platform's would resolve links (unix resolves every one on the path), which puts the journal
// beside a link's target, out of the guard's sight. An absolute name is taken as it is: a folder on the
// way that is a link keeps the journal beside the store as the program reached it.
int fullPathname(sqlite3_vfs*, const char* zName, int size, char* out) {
  if (!PathFromUtf8(zName).is_absolute()) return platform()->xFullPathname(platform(), zName, size, out);
  const size_t length = std::strlen(zName);
  if (size < 0 || length + 1 > static_cast<size_t>(size)) return SQLITE_CANTOPEN;
  std::memcpy(out, zName, length + 1);
  return SQLITE_OK;
}

void* dlOpen(sqlite3_vfs*, const char* name) { return platform()->xDlOpen(platform(), name); }
void dlError(sqlite3_vfs*, int size, char* text) { platform()->xDlError(platform(), size, text); }
using Symbol = void (*)();
Symbol dlSym(sqlite3_vfs*, void* library, const char* name) { return platform()->xDlSym(platform(), library, name); }
void dlClose(sqlite3_vfs*, void* library) { platform()->xDlClose(platform(), library); }
int randomness(sqlite3_vfs*, int size, char* out) { return platform()->xRandomness(platform(), size, out); }
int sleepFor(sqlite3_vfs*, int microseconds) { return platform()->xSleep(platform(), microseconds); }
int currentTime(sqlite3_vfs*, double* days) { return platform()->xCurrentTime(platform(), days); }
int lastError(sqlite3_vfs*, int size, char* text) { return platform()->xGetLastError(platform(), size, text); }
int currentTimeInt64(sqlite3_vfs*, sqlite3_int64* milliseconds) {
  return platform()->xCurrentTimeInt64(platform(), milliseconds);
}

}  // namespace

const char* StoreVfsName() {
  static const bool registered = [] {
    int result = sqlite3_initialize();
    if (result != SQLITE_OK) RaiseDbError(sqlite3_errstr(result));
    sqlite3_vfs* platformVfs = sqlite3_vfs_find(nullptr);
    if (platformVfs == nullptr || platformVfs->iVersion < 2) RaiseDbError("no default VFS");
    guard.iVersion = 2;
    guard.szOsFile = static_cast<int>(sizeof(GuardedFile)) + platformVfs->szOsFile;
    guard.mxPathname = platformVfs->mxPathname;
    guard.zName = VFS_NAME;
    guard.pAppData = platformVfs;
    guard.xOpen = openFile;
    guard.xDelete = deleteFile;
    guard.xAccess = accessFile;
    guard.xFullPathname = fullPathname;
    guard.xDlOpen = dlOpen;
    guard.xDlError = dlError;
    guard.xDlSym = dlSym;
    guard.xDlClose = dlClose;
    guard.xRandomness = randomness;
    guard.xSleep = sleepFor;
    guard.xCurrentTime = currentTime;
    guard.xGetLastError = lastError;
    guard.xCurrentTimeInt64 = currentTimeInt64;
    result = sqlite3_vfs_register(&guard, 0);
    if (result != SQLITE_OK) RaiseDbError(sqlite3_errstr(result));
    return true;
  }();
  (void)registered;
  return VFS_NAME;
}

std::string StoreFileRefusal(std::string_view dbFile) {
  auto it = stores().find(dbFile);
  return it == stores().end() ? std::string() : it->second.refusal;
}

std::string StoreFileFailure(std::string_view dbFile) {
  auto it = stores().find(dbFile);
  return it == stores().end() ? std::string() : it->second.failure;
}

EntryLookFunction SetStoreFileLook(EntryLookFunction look) {
  const EntryLookFunction previous = entryLook;
  entryLook = look != nullptr ? look : os::LookAtEntry;
  return previous;
}

}  // namespace vondrel
