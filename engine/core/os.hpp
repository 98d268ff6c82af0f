// The few operating-system services the core facilities need and the C++ library does not give:
// one implementation per platform (os_linux.cpp, os_windows.cpp), nothing else in core touches the OS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vondrel {

// What a directory entry is, from its own attributes: a link (on Windows a reparse point that stands
// for another name, see ReparseTagIsLink) is never taken for its target. Other covers what is neither
// file, directory nor link (devices, pipes).
enum class EntryKind : uint8_t { File, Directory, LinkToFile, LinkToDirectory, Other };

// Whether a Windows reparse point with this tag is a link: a name surrogate (symbolic links, junctions
// and the like stand for another name). Every other reparse point (a cloud placeholder, a deduplicated
// or compressed file) is the file or folder it is: a synced folder makes every file one. Tag 0 stands
// for a tag that could not be read, and counts as a link.
constexpr bool ReparseTagIsLink(uint32_t tag) {
  constexpr uint32_t NAME_SURROGATE = 0x20000000;  // IsReparseTagNameSurrogate's bit
  return tag == 0 || (tag & NAME_SURROGATE) != 0;
}

// One look at a directory entry's own attributes (os::LookAtEntry).
struct EntryLook {
  // Found: kind holds (and names, when asked). Missing: nothing is there. Held: the system refused the
  // look as it does while another program holds the file for a moment (see Win32LookStatus); the same
  // look may succeed a moment later. Failed: the entry cannot be examined.
  enum class Status : uint8_t { Found, Missing, Held, Failed };
  Status status = Status::Missing;
  EntryKind kind = EntryKind::Other;
  uint64_t names = 0;  // a file's names (hard links), when asked; 0 when they could not be read
  std::string error;   // Held, Failed: the system's message
};

// How a look that failed with this Windows error code ends. A virus scanner, indexer or backup tool
// holds new files open for a moment: a file deleted meanwhile stays "delete pending" (on FAT32, exFAT,
// ReFS and network folders) and answers access denied until they close it, and their opens cause
// sharing and lock violations. These are Held, the errors SQLite's own Windows layer retries.
constexpr EntryLook::Status Win32LookStatus(uint32_t code) {
  switch (code) {
    case 2:  // ERROR_FILE_NOT_FOUND
    case 3:  // ERROR_PATH_NOT_FOUND
      return EntryLook::Status::Missing;
    case 5:   // ERROR_ACCESS_DENIED
    case 32:  // ERROR_SHARING_VIOLATION
    case 33:  // ERROR_LOCK_VIOLATION
      return EntryLook::Status::Held;
    default:
      return EntryLook::Status::Failed;
  }
}

}  // namespace vondrel

namespace vondrel::os {

// Shows the final error report: a message box (OK button, default caption) on Windows, standard
// error on Linux.
void ShowFatalReport(std::string_view text);

// Fills buf with bytes from the system's cryptographic source; raises "OSError" when it fails.
void CryptoRandomBytes(void* buf, size_t size);

// The full path of the running executable.
std::filesystem::path ExecutablePath();

// The user's application-data directory: APPDATA, else the system's roaming application-data folder,
// on Windows; $XDG_DATA_HOME, else $HOME/.local/share, on Linux. An empty variable counts as unset.
// Empty when neither names a folder.
std::filesystem::path AppDataDir();

struct DirEntry {
  std::filesystem::path name;  // one component
  EntryKind kind;
};

// Appends the entries of dir except "." and ".." to entries, in the system's order. When dir cannot be
// opened, returns false with the system's message in error; a listing that fails after the directory
// was opened raises "OSError" with the system's message.
bool ListDir(const std::filesystem::path& dir, std::vector<DirEntry>& entries, std::string& error);

// What the last component of path is, from its own attributes as ListDir tells them (a link is not
// followed, a dangling link is a LinkToFile), and with names, how many names (hard links) a file has.
// Linux answers Found, Missing or Failed; Windows also Held.
EntryLook LookAtEntry(const std::filesystem::path& path, bool names);

// Asks the system to back the whole 2 MB pages inside [data, data + size) with large pages when first
// written: for a big buffer that is about to be filled once, one fault per 2 MB instead of one per 4 KB
// (on Linux's transparent huge pages; a 10 MB buffer's first writes measured 58 ms with small pages,
// 1 ms with large ones). Only advice: nothing happens on Windows, where large pages need a privilege,
// nor when the system declines.
void AdviseLargePages(void* data, size_t size);

}  // namespace vondrel::os
