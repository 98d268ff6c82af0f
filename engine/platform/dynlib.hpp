// Shared libraries opened at run time: the platform's file name of a library, opening one file by its
// full path, and looking up its symbols. One implementation per backend (linux/dynlib.cpp,
// windows/dynlib.cpp). Libraries are never closed: whatever resolved a symbol keeps using it.
//
// Nothing here searches the system's library directories for a bare name: a caller names the exact
// file, so a library cannot be replaced by one planted in the current directory or on a search path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vondrel {

using LibraryHandle = void*;
using LibraryProc = void (*)();

// "libNAME.so" on Linux, "NAME.dll" on Windows.
std::string LibraryFileName(std::string_view name);

// Opens the library file at path; null when it cannot be opened, with the system's reason in error
// when error is given. The library's own dependencies are looked up in its directory and the
// system's directories.
LibraryHandle OpenLibrary(const std::filesystem::path& path, std::string* error = nullptr);

// The named symbol of an opened library; null when it is missing or library is null (never a symbol
// of some other module).
LibraryProc LibrarySymbol(LibraryHandle library, const char* name);

}  // namespace vondrel
