// The Steam client library's flat interface, resolved at run time.
#include "steam.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/log.hpp"    // Required for: the initialisation message, the debug line of an unloadable library
#include "core/paths.hpp"  // Required for: ExecutableDir

namespace vondrel {

namespace {

// The interface pointer that "SteamAPI_SteamUserStats_v012" hands out; opaque to us.
struct ISteamUserStats;

using InitFlatProc = int (*)(char* message);  // message: 1024 bytes
using ShutdownProc = void (*)();
using UserStatsProc = ISteamUserStats* (*)();
using RequestCurrentStatsProc = bool (*)(ISteamUserStats*);
using ClearAchievementProc = bool (*)(ISteamUserStats*, const char*);
using SetAchievementProc = bool (*)(ISteamUserStats*, const char*);
using StoreStatsProc = bool (*)(ISteamUserStats*);

constexpr size_t MESSAGE_SIZE = 1024;

struct SteamState {
  LibraryHandle steam_api = nullptr;
  InitFlatProc initFlat = nullptr;
  ShutdownProc shutdown = nullptr;  // resolved, never called
  UserStatsProc steamUserStats = nullptr;
  RequestCurrentStatsProc requestCurrentStats = nullptr;
  ClearAchievementProc clearAchievement = nullptr;  // resolved, never called
  SetAchievementProc setAchievement = nullptr;
  StoreStatsProc storeStats = nullptr;
  ISteamUserStats* userStats = nullptr;
  bool steam_is_loaded = false;
};

SteamState steam;

}  // namespace

std::string SteamLibraryFile() { return LibraryFileName("steam_api"); }

std::filesystem::path SteamLibraryPath() { return ExecutableDir() / SteamLibraryFile(); }

LibraryHandle steamLibrary() { return steam.steam_api; }

void initSteam() { initSteam(SteamLibraryPath()); }

void initSteam(const std::filesystem::path& path) {
  steam = SteamState{};
  std::string reason;
  LibraryHandle library = OpenLibrary(path, &reason);
  if (library == nullptr) {
    LogDebug("No Steam library at ", PathToUtf8(path), ": ", reason);
    return;
  }
  steam.steam_api = library;
  // The order of the lookups decides which missing name is reported.
  steam.initFlat = loadFunc<InitFlatProc>("SteamAPI_InitFlat");
  steam.shutdown = loadFunc<ShutdownProc>("SteamAPI_Shutdown");
  steam.steamUserStats = loadFunc<UserStatsProc>("SteamAPI_SteamUserStats_v012");
  steam.requestCurrentStats = loadFunc<RequestCurrentStatsProc>("SteamAPI_ISteamUserStats_RequestCurrentStats");
  steam.clearAchievement = loadFunc<ClearAchievementProc>("SteamAPI_ISteamUserStats_ClearAchievement");
  steam.setAchievement = loadFunc<SetAchievementProc>("SteamAPI_ISteamUserStats_SetAchievement");
  steam.storeStats = loadFunc<StoreStatsProc>("SteamAPI_ISteamUserStats_StoreStats");
}

void TrySteamInit() {
  if (steam.steam_api == nullptr || steam.steam_is_loaded) return;
  std::array<char, MESSAGE_SIZE> message{};
  int result = steam.initFlat(message.data());
  // Up to the first zero byte; a library that fills the whole buffer is not read past its end.
  const auto end = std::find(message.begin(), message.end(), '\0');
  LogWarn(std::string_view(message.data(), static_cast<size_t>(end - message.begin())));
  if (result != 0) return;
  steam.userStats = steam.steamUserStats();
  steam.steam_is_loaded = steam.requestCurrentStats(steam.userStats);
}

bool SteamAvailable() { return steam.steam_api != nullptr && steam.steam_is_loaded; }

bool SteamRequestCurrentStats() {
  if (steam.userStats == nullptr) return false;
  return steam.requestCurrentStats(steam.userStats);
}

bool SteamSetAchievement(const std::string& name) {
  if (steam.userStats == nullptr) return false;
  return steam.setAchievement(steam.userStats, name.c_str());
}

bool SteamStoreStats() {
  if (steam.userStats == nullptr) return false;
  return steam.storeStats(steam.userStats);
}

}  // namespace vondrel
