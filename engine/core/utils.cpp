// Small utilities: character arrays to strings and the application name.
#include "core/utils.hpp"

#include <algorithm>
#include <string>

#include "core/os.hpp"

namespace vondrel {

std::string CleanString(std::span<const char> chars) {
  const auto nul = std::find(chars.begin(), chars.end(), '\0');
  if (nul == chars.end()) return {};
  return std::string(chars.begin(), nul);
}

std::string appNameOf(const std::filesystem::path& path) {
  // stem() keeps a leading dot: ".runner" is a name, not an extension.
  const std::u8string stem = path.stem().u8string();
  return std::string(stem.begin(), stem.end());
}

std::string AppName() { return appNameOf(os::ExecutablePath()); }

}  // namespace vondrel
