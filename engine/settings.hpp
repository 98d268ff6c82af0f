// The settings files: every ".ini" file under the configuration root (the executable's directory
// joined with CONFIGROOT), read once at start-up into `allsettings`, keyed by the file's path relative
// to the root without ".ini", its components joined with the platform's separator ("sub/word" on
// Linux, "sub\word" on Windows). Main thread only. The program itself reads no value from the table.
//
// Only plain files are read and only plain directories entered: links are neither read nor followed.
// The extension test is case-sensitive (".INI" is not read).
//
// The table is sorted by name rather than hashed: names come from the folder's listing, and a fixed
// hash would let chosen names share one bucket. Each file's reading is bounded as the ini reader's
// header says; the table adds O(log n) name comparisons per file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <functional>
#include <map>

#include "core/ini.hpp"

namespace vondrel {

using SettingsTable = std::map<std::string, Config, std::less<>>;

extern SettingsTable allsettings;

// The executable's directory, made absolute, joined with CONFIGROOT; computed afresh on every call.
std::filesystem::path configRoot();

// The file of a settings name: the root joined with the name followed by ".ini".
std::filesystem::path getFile(std::string_view name);
std::filesystem::path getFile(const std::filesystem::path& root, std::string_view name);

// Reads every settings file under configRoot() (or root). A root that cannot be listed, or a listing
// that fails part-way, raises "OSError" with the system's message; a subdirectory that cannot be
// opened is skipped; a file that cannot be read raises the ini reader's "IOError"; a syntax error
// keeps the part of the file before it.
SettingsTable loadAllConfig();
SettingsTable loadAllConfig(const std::filesystem::path& root);

// Module start-up: allsettings = loadAllConfig(), then the log filter is set to warnings.
void initSettings();

}  // namespace vondrel
