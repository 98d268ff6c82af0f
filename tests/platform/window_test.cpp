// The real window under a private Xvfb.
#include <gtest/gtest.h>

#include "platform/window.hpp"
#include "support/xvfb.hpp"

namespace vondrel {
namespace {

TEST(Window, OpensWithItsTitle) {
  test::Xvfb xvfb;
  ASSERT_TRUE(xvfb.running()) << xvfb.error();
  NativeWindow window = CreateWindow("Window Test");
  auto found = test::RunTool({"xdotool", "search", "--name", "^Window Test$"});
  EXPECT_EQ(found.exitCode, 0);
  EXPECT_EQ(std::stoul(found.output), window.window);
}

}  // namespace
}  // namespace vondrel
