// Windows side of the shared-library helper: LoadLibraryExW and GetProcAddress.
#include "platform/dynlib.hpp"

#include <windows.h>

#include <system_error>

namespace vondrel {

std::string LibraryFileName(std::string_view name) { return std::string(name) + ".dll"; }

LibraryHandle OpenLibrary(const std::filesystem::path& path, std::string* error) {
  std::error_code ec;
  std::filesystem::path file = std::filesystem::absolute(path, ec);
  if (ec) {
    if (error != nullptr) *error = ec.message();
    return nullptr;
  }
  // A full path loads exactly that file. Its dependencies come from its own directory and the
  // default directories (the program's and System32), never the current directory or PATH.
  HMODULE library =
      LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (library == nullptr && error != nullptr)
    *error = "LoadLibraryExW failed with error " + std::to_string(GetLastError());
  return library;
}

LibraryProc LibrarySymbol(LibraryHandle library, const char* name) {
  // A null handle would mean the program's own executable.
  if (library == nullptr) return nullptr;
  return reinterpret_cast<LibraryProc>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace vondrel
