// The build configuration: the configuration root under which the settings files are found,
// relative to the executable's directory, and its start-up check.
#pragma once

#include <string_view>

namespace vondrel {

inline constexpr std::string_view CONFIGROOT = ".";

// Start-up step of the build configuration: fails its assertion when CONFIGROOT is absolute.
void initBuildConfig();

// The check itself, for any root. A root counts as absolute when it starts with a separator or a
// drive letter and colon, on every platform: either would escape the executable's directory.
void checkConfigRoot(std::string_view root);

}  // namespace vondrel
