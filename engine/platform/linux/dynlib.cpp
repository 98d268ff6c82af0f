// Linux side of the shared-library helper: dlopen and dlsym.
#include "platform/dynlib.hpp"

#include <dlfcn.h>

namespace vondrel {

std::string LibraryFileName(std::string_view name) { return "lib" + std::string(name) + ".so"; }

LibraryHandle OpenLibrary(const std::filesystem::path& path, std::string* error) {
  // dlopen treats a name without a slash as a bare name to search for: keep the path's slash.
  std::filesystem::path file = path.has_parent_path() ? path : std::filesystem::path(".") / path;
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr && error != nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "";
  }
  return library;
}

LibraryProc LibrarySymbol(LibraryHandle library, const char* name) {
  // A null handle would mean RTLD_DEFAULT, the whole process.
  if (library == nullptr) return nullptr;
  return reinterpret_cast<LibraryProc>(dlsym(library, name));
}

}  // namespace vondrel
