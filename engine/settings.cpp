// The settings-file scan over the recursive directory listing and the ini reader.
#include "settings.hpp"

#include "core/buildconfig.hpp"  // Required for: CONFIGROOT
#include "core/log.hpp"          // Required for: the log filter
#include "core/paths.hpp"        // Required for: ExecutableDir, CurrentDir, ListTree

namespace vondrel {

namespace {

constexpr std::string_view INI_EXTENSION = ".ini";

}  // namespace

SettingsTable allsettings;

std::filesystem::path configRoot() {
  std::filesystem::path dir = ExecutableDir();
  if (!dir.is_absolute()) dir = CurrentDir() / dir;
  return dir / PathFromUtf8(CONFIGROOT);
}

std::filesystem::path getFile(std::string_view name) { return getFile(configRoot(), name); }

std::filesystem::path getFile(const std::filesystem::path& root, std::string_view name) {
  return root / PathFromUtf8(std::string(name) + std::string(INI_EXTENSION));
}

SettingsTable loadAllConfig() { return loadAllConfig(configRoot()); }

SettingsTable loadAllConfig(const std::filesystem::path& root) {
  SettingsTable table;
  for (const TreeEntry& entry : ListTree(root)) {
    if (entry.kind != EntryKind::File) continue;
    // The relative path in the platform's own separators, as UTF-8.
    std::string relative = PathToUtf8(entry.path);
    if (!relative.ends_with(INI_EXTENSION)) continue;
    std::string name = relative.substr(0, relative.size() - INI_EXTENSION.size());
    Config config = ReadIniFile(getFile(root, name));
    table.insert_or_assign(std::move(name), std::move(config));
  }
  return table;
}

void initSettings() {
  allsettings = loadAllConfig();
  SetLogFilter(LogLevel::lvlWarn);
}

}  // namespace vondrel
