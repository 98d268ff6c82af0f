// The start-up check of the build configuration.
#include "core/buildconfig.hpp"

#include "core/errors.hpp"

namespace vondrel {

namespace {

// Only the first two characters are checked: "/cfg", "\cfg" and "C:cfg" count as absolute, while
// an empty root or "./cfg" does not.
bool isAbsolute(std::string_view path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  const bool letter = (path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z');
  return path.size() >= 2 && letter && path[1] == ':';
}

}  // namespace

void checkConfigRoot(std::string_view root) {
  Assert(!isAbsolute(root), {"buildconfig", 34, 1}, "not isAbsolute(CONFIGROOT)");
}

// Runs the check on the compiled-in CONFIGROOT; the default "." passes.
void initBuildConfig() { checkConfigRoot(CONFIGROOT); }

}  // namespace vondrel
