// Linux side of the core's operating-system services.
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors.hpp"
#include "core/os.hpp"

namespace vondrel::os {

void ShowFatalReport(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void CryptoRandomBytes(void* buf, size_t size) {
  auto* out = static_cast<unsigned char*>(buf);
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
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) RaiseOSError(ec.message());
  return path;
}

std::filesystem::path AppDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') return xdg;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::filesystem::path(home) / ".local" / "share";
  return {};
}

}  // namespace vondrel::os
