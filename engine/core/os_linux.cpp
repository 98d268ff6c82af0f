// Linux side of the core's operating-system services.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors.hpp"
#include "core/os.hpp"

namespace vondrel::os {

// Writes the bytes unformatted and flushes at once, so the report is out even if the process ends
// right afterwards.
void ShowFatalReport(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void CryptoRandomBytes(void* buf, size_t size) {
  auto* out = static_cast<unsigned char*>(buf);
  // getrandom may return fewer bytes than asked, so the loop advances by what it got until size
  // reaches zero. EINTR simply retries.
  while (size > 0) {
    ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      RaiseOSError(std::strerror(errno));
    }
    out += got;
    size -= static_cast<size_t>(got);
  }
}

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  // /proc/self/exe is a link to the running executable; its target is the path.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) RaiseOSError(ec.message());
  return path;
}

std::filesystem::path AppDataDir() {
  // An empty variable counts as unset, just like a missing one.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') return xdg;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::filesystem::path(home) / ".local" / "share";
  return {};
}

namespace {

// A symbolic link lands in Other here; callers that see a link replace the kind themselves.
EntryKind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

// d_type when the file system gives it, else the entry's own status (without following a link).
EntryKind kindOf(int dirFd, const dirent& e) {
  unsigned char type = e.d_type;
  // Some file systems leave d_type unknown. fstatat with AT_SYMLINK_NOFOLLOW then looks at the
  // entry itself.
  if (type == DT_UNKNOWN) {
    struct stat st;
    if (fstatat(dirFd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
    if (!S_ISLNK(st.st_mode)) return kindOfMode(st.st_mode);
    type = DT_LNK;
  }
  if (type == DT_LNK) {
    struct stat target;
    // The target is found by following the link. A dangling link, or a failed stat, counts as
    // LinkToFile.
    bool toDir = fstatat(dirFd, e.d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    return toDir ? EntryKind::LinkToDirectory : EntryKind::LinkToFile;
  }
  if (type == DT_REG) return EntryKind::File;
  if (type == DT_DIR) return EntryKind::Directory;
  return EntryKind::Other;
}

}  // namespace

EntryLook LookAtEntry(const std::filesystem::path& path, bool names) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    // ENOTDIR means a component of the path is not a directory; like ENOENT, this gives the
    // default Missing look.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return {EntryLook::Status::Failed, EntryKind::Other, 0, std::strerror(errno)};
  }
  // st_nlink is the hard-link count, read only when names is asked for.
  EntryLook look{EntryLook::Status::Found, kindOfMode(st.st_mode), names ? static_cast<uint64_t>(st.st_nlink) : 0, {}};
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    const bool toDir = stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    look.kind = toDir ? EntryKind::LinkToDirectory : EntryKind::LinkToFile;
  }
  return look;
}

bool ListDir(const std::filesystem::path& dir, std::vector<DirEntry>& entries, std::string& error) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  for (;;) {
    // readdir returns null both at the end and on error. Clearing errno first tells the two apart.
    errno = 0;
    const dirent* e = readdir(d);
    if (e == nullptr) {
      int failure = errno;
      // The directory is closed before any raise, so it stays closed whichever way the listing
      // ends.
      closedir(d);
      if (failure != 0) RaiseOSError(std::strerror(failure));
      return true;
    }
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    // dirfd lets fstatat resolve d_name relative to the open directory.
    entries.push_back({std::filesystem::path(name), kindOf(dirfd(d), *e)});
  }
}

void AdviseLargePages(void* data, size_t size) {
  constexpr uintptr_t LARGE_PAGE = uintptr_t{2} << 20;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  // Rounds the start up and the end down to 2 MB boundaries. For example, start 0x100000 with size
  // 0x500000 gives begin 0x200000 and end 0x600000, so 4 MB is advised.
  const uintptr_t begin = (start + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  const uintptr_t end = (start + size) & ~(LARGE_PAGE - 1);
  // A range with no whole large page gets no call. madvise's result is ignored because this is
  // only advice.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace vondrel::os
