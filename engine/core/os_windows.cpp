// Windows side of the core's operating-system services.
#include <windows.h>
#include <bcrypt.h>
#include <shlobj.h>  // Required for: SHGetKnownFolderPath

#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/os.hpp"
#include "core/unicode.hpp"

namespace vondrel::os {

void ShowFatalReport(std::string_view text) {
  std::string z(text);
  MessageBoxA(nullptr, z.c_str(), nullptr, MB_OK);
}

void CryptoRandomBytes(void* buf, size_t size) {
  NTSTATUS status = BCryptGenRandom(nullptr, static_cast<PUCHAR>(buf), static_cast<ULONG>(size),
                                    BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status != 0) RaiseOSError("BCryptGenRandom failed with status " + std::to_string(static_cast<long>(status)));
}

std::filesystem::path ExecutablePath() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) RaiseOSError("GetModuleFileNameW failed with error " + std::to_string(GetLastError()));
    if (n < buf.size()) return std::filesystem::path(std::wstring(buf.data(), n));
    buf.resize(buf.size() * 2);
  }
}

std::filesystem::path AppDataDir() {
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  if (appdata != nullptr && *appdata != L'\0') return std::filesystem::path(appdata);
  // Unset (a service, a stripped environment): the folder Windows itself fills APPDATA from, rather
  // than a path relative to whatever the current directory is.
  wchar_t* known = nullptr;
  std::filesystem::path folder;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &known) == S_OK)
    folder = std::filesystem::path(known);
  CoTaskMemFree(known);  // also owed when the call failed
  return folder;
}

namespace {

// The system's text for an error code, without the line end FormatMessageW appends.
std::string systemMessage(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0 || text == nullptr) return "error " + std::to_string(code);
  std::string message = WideToUtf8(std::wstring_view(text, n));
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message;
}

// tag: the reparse tag when the attributes name a reparse point (0 when it could not be read).
EntryKind kindOf(DWORD attributes, DWORD tag) {
  bool isDir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && ReparseTagIsLink(tag))
    return isDir ? EntryKind::LinkToDirectory : EntryKind::LinkToFile;
  return isDir ? EntryKind::Directory : EntryKind::File;
}

// The file itself, a reparse point not followed, opened for its attributes only: no data is read, so a
// cloud placeholder is not fetched. INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE openForAttributes(const std::filesystem::path& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The system's answer for a look that failed with code.
EntryLook failedLook(DWORD code) { return {Win32LookStatus(code), EntryKind::Other, 0, systemMessage(code)}; }

}  // namespace

EntryLook LookAtEntry(const std::filesystem::path& path, bool names) {
  // The attributes of a link itself: reading them does not follow it.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failedLook(GetLastError());
  const bool reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // Until its tag is read, a reparse point counts as a link.
  EntryLook look{EntryLook::Status::Found, kindOf(attributes, 0), 0, {}};
  if (!reparse && (!names || look.kind != EntryKind::File)) return look;
  HANDLE file = openForAttributes(path);
  if (file == INVALID_HANDLE_VALUE) {
    // Held: the whole look is taken again; otherwise the tag and the names stay unknown.
    const DWORD code = GetLastError();
    return Win32LookStatus(code) == EntryLook::Status::Held ? failedLook(code) : look;
  }
  if (reparse) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    const bool read = GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof(info)) != 0;
    look.kind = kindOf(attributes, read ? info.ReparseTag : 0);
  }
  if (names && look.kind == EntryKind::File) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info) != 0) look.names = info.nNumberOfLinks;
  }
  CloseHandle(file);
  return look;
}

bool ListDir(const std::filesystem::path& dir, std::vector<DirEntry>& entries, std::string& error) {
  std::wstring pattern = (dir / L"*").wstring();
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(pattern.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD failure = GetLastError();
    // A directory without even "." and ".." (a drive's root) answers "file not found".
    DWORD attributes = GetFileAttributesW(dir.c_str());
    if (failure == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return true;
    error = systemMessage(failure);
    return false;
  }
  for (;;) {
    std::wstring_view name = found.cFileName;
    // dwReserved0 holds a reparse point's tag.
    if (name != L"." && name != L"..")
      entries.push_back({std::filesystem::path(name), kindOf(found.dwFileAttributes, found.dwReserved0)});
    if (!FindNextFileW(h, &found)) {
      DWORD failure = GetLastError();
      FindClose(h);
      if (failure != ERROR_NO_MORE_FILES) RaiseOSError(systemMessage(failure));
      return true;
    }
  }
}

void AdviseLargePages(void*, size_t) {}

}  // namespace vondrel::os
