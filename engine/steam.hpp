// The optional Steam client library, bound at run time so that the same program runs with or without
// it: start-up loads it and resolves its seven entry points, `TrySteamInit` initialises it when the
// engine starts, `SteamAvailable` answers whether it is usable. Main thread only.
//
// The library is taken only from the executable's own directory ("libsteam_api.so" on Linux,
// "steam_api.dll" on Windows), never through the system's search, where others could plant a copy.
// Nothing is ever shut down or unloaded.
#pragma once

#include <filesystem>
#include <string>

#include "core/errors.hpp"
#include "platform/dynlib.hpp"

namespace vondrel {

// The library's file name on this platform, and where start-up looks for it.
std::string SteamLibraryFile();
std::filesystem::path SteamLibraryPath();

// Module start-up: loads the library from SteamLibraryPath() (or path) when it can be loaded and
// resolves its entry points; a missing one raises "LibraryError" "could not find symbol: <name>".
// An absent library is no error. Starts afresh: nothing is initialised afterwards.
void initSteam();
void initSteam(const std::filesystem::path& path);

// Initialises the library once: a no-op when it is not loaded or already initialised. Logs the
// library's message as a warning, whatever the result; a refusal leaves Steam unavailable, to be
// tried again by the next call.
void TrySteamInit();

// True once the library was loaded, initialised, and accepted the statistics request.
bool SteamAvailable();

// Forwarded to the library with the user-statistics interface; false, without a call, until an
// initialisation has given that interface.
bool SteamRequestCurrentStats();
bool SteamSetAchievement(const std::string& name);
bool SteamStoreStats();

// The loaded library, null when none.
LibraryHandle steamLibrary();

// One entry point of the loaded library as Proc; "LibraryError" "could not find symbol: <name>" when
// it is missing or no library is loaded.
template <class Proc>
Proc loadFunc(const char* name) {
  LibraryProc proc = LibrarySymbol(steamLibrary(), name);
  if (proc == nullptr) RaiseLibraryError(name);
  return reinterpret_cast<Proc>(proc);
}

}  // namespace vondrel
