// Windows side of the core's operating-system services.
#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/os.hpp"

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
  if (appdata == nullptr) return {};
  return std::filesystem::path(appdata);
}

}  // namespace vondrel::os
