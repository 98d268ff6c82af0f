// The engine object's logic that needs no window or GPU: the default shader pairs, the sample count,
// the full-screen setter, the frame-time title, and the frame calls' order of checks.
#include "engine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input.hpp"
#include "panel.hpp"
#include "support/expect_error.hpp"
#include "text.hpp"

namespace vondrel {
namespace {

std::vector<std::string> ShaderNames(const std::vector<ShaderPair>& pairs) {
  std::vector<std::string> names;
  for (const auto& [type, shader] : pairs) names.push_back(type.name + ": " + shader.name);
  return names;
}

TEST(EngineShaders, OnlyMissingDefaultsAreAppendedInOrder) {
  ShaderPair gamePanel = PanelShaderPair();
  gamePanel.second.name = "game panel";
  ShaderPair background = EmptyShaderPair();
  background.first.name = "background";
  background.second.name = "background shader";
  struct Case {
    std::vector<ShaderPair> given;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{},
       {"empty material: empty shader", "default-panel-material-type: panel shader",
        "default-text-material-type: font shader"}},
      {{background, gamePanel},
       {"background: background shader", "default-panel-material-type: game panel", "empty material: empty shader",
        "default-text-material-type: font shader"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ShaderNames(WithDefaultShaders(c.given)), c.expected);
}

// The uniform blocks as the shaders lay them out: the colours first, the aspect ratio right after.
TEST(EngineShaders, DefaultShaderInterfaces) {
  struct Case {
    const ShaderPair& pair;
    uint64_t uniformSize;
    uint32_t textureSlots;
  };
  const Case cases[] = {{EmptyShaderPair(), 0, 0}, {PanelShaderPair(), 160 + 4, 10}, {FontShaderPair(), 1024 + 4, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pair.second.name);
    const ShaderConfiguration& shader = c.pair.second;
    EXPECT_EQ(Size(std::span<const ShaderAttribute>(shader.uniforms)), c.uniformSize);
    EXPECT_EQ(shader.samplers.empty() ? 0u : shader.samplers[0].arrayCount, c.textureSlots);
    EXPECT_FALSE(shader.vertexBinary.empty());
    EXPECT_FALSE(shader.fragmentBinary.empty());
  }
}

TEST(Engine, MaxFramebufferSampleCount) {
  Engine engine;
  VkPhysicalDeviceLimits& limits = engine.device.physicalDevice.properties.limits;
  limits.framebufferColorSampleCounts =
      VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_4_BIT | VK_SAMPLE_COUNT_8_BIT;
  limits.framebufferDepthSampleCounts = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_4_BIT;
  EXPECT_EQ(MaxFramebufferSampleCount(engine, VK_SAMPLE_COUNT_8_BIT), VK_SAMPLE_COUNT_4_BIT);
  EXPECT_EQ(MaxFramebufferSampleCount(engine, VK_SAMPLE_COUNT_2_BIT), VK_SAMPLE_COUNT_2_BIT);
}

// The engine has no window here: switching it would fail, so an unchanged value must not try.
TEST(Engine, FullscreenToItsCurrentValueLeavesTheWindowAlone) {
  Engine engine;
  Fullscreen(engine, false);
  EXPECT_FALSE(Fullscreen(engine));
}

TEST(Engine, FrameTimeTitleEvery199Frames) {
  Engine engine;
  engine.name = "Demo";
  for (size_t i = 0; i + 1 < FRAME_TIME_COUNT; ++i) {
    const int64_t ns = i == 0 ? 400'000 : i == 1 ? 33'000'000 : 16'670'000;
    EXPECT_EQ(RecordFrameTime(engine, ns), std::nullopt) << "frame " << i;
  }
  EXPECT_EQ(RecordFrameTime(engine, 16'670'000), "Demo (0.40, 17., 33.)");
  EXPECT_EQ(engine.lastNFrameTimesIndex, 0u);
  EXPECT_EQ(RecordFrameTime(engine, 1'000'000), std::nullopt);  // a new round starts
}

// The frame calls check in the Part's order: a minimised window is no error even without renderer.
TEST(Engine, FrameCallsWithoutRenderer) {
  Engine engine;
  Scene scene = NewScene("never loaded");
  input.windowIsMinimized = true;
  RenderScene(engine, scene);
  input.windowIsMinimized = false;
  test::ExpectAssertion([&] { RenderScene(engine, scene); },
                        "engine(161, 3) `engine.renderer.isSome` Renderer has not yet been initialized, call "
                        "'engine.InitRenderer' first");
  test::ExpectAssertion([&] { LoadScene(engine, scene); }, "engine(144, 3) `engine.renderer.isSome` ");
  test::ExpectError([&] { UnloadScene(engine, scene); }, "UnpackDefect", "Can't obtain a value from a `none`");
}

}  // namespace
}  // namespace vondrel
