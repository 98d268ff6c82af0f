/*
 * Tests small helpers. CleanString reads a fixed-size char buffer up to its first zero, and
 * appNameOf strips the directory and last extension from a path. ToCPointer gives a vector's
 * element pointer, or null when the vector is empty, and checkConfigRoot rejects absolute config
 * roots with an assertion error.
 */
#include "core/utils.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/buildconfig.hpp"
#include "core/errors.hpp"
#include "core/matrix.hpp"

namespace vondrel {
namespace {

TEST(Utils, CleanString) {
  const char empty[8] = {};
  const char abc[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
  const char full[3] = {'a', 'b', 'c'};
  const char inner[6] = {'a', 0, 'b', 0, 0, 0};
  const std::array<char, 4> arr = {'x', 'y', 0, 'z'};
  EXPECT_EQ(CleanString(empty), "");
  EXPECT_EQ(CleanString(abc), "abc");
  // With no zero within the three chars the result is empty, not the three letters.
  EXPECT_EQ(CleanString(full), "");
  // Reading stops at the first zero, so the 'b' after it is dropped.
  EXPECT_EQ(CleanString(inner), "a");
  EXPECT_EQ(CleanString(arr), "xy");
}

TEST(Utils, AppName) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"runner.exe", "runner"},
      {"/opt/game/runner.exe", "runner"},
      {"/opt/game/runner", "runner"},
      {"/opt/my.game/runner.v2.exe", "runner.v2"},
      {"/opt/game/.runner", ".runner"},
  };
  // Only the file name's last dot suffix is removed; dots in directories and a leading dot stay.
  for (const auto& c : cases) EXPECT_EQ(appNameOf(c.path), c.name) << c.path;
  EXPECT_EQ(AppName(), "core_tests");
}

TEST(Utils, ToCPointer) {
  std::vector<int> none;
  std::vector<Mat4> one(1);
  const std::vector<uint64_t> offsets = {1, 2};
  // An empty vector gives nullptr.
  EXPECT_EQ(ToCPointer(none), nullptr);
  EXPECT_EQ(ToCPointer(one), &one[0]);
  EXPECT_EQ(ToCPointer(offsets), &offsets[0]);
  // A const vector yields a pointer to const elements.
  static_assert(std::is_same_v<decltype(ToCPointer(offsets)), const uint64_t*>);
}

TEST(Utils, ConfigRootMustBeRelative) {
  EXPECT_EQ(CONFIGROOT, ".");
  EXPECT_NO_THROW(initBuildConfig());
  // Relative roots pass, the empty one included.
  for (const char* root : {".", "config", "../config", ""}) EXPECT_NO_THROW(checkConfigRoot(root)) << root;
  // A POSIX absolute path, a network share, a drive path and a bare drive letter all count as
  // absolute.
  for (const char* root : {"/etc", "\\\\server\\share", "C:\\game", "c:"}) {
    SCOPED_TRACE(root);
    try {
      checkConfigRoot(root);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), "AssertionDefect");
      EXPECT_EQ(e.message(), "buildconfig(34, 1) `not isAbsolute(CONFIGROOT)` ");
    }
  }
}

}  // namespace
}  // namespace vondrel
