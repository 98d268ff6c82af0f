// The render pass and the swapchain on the real driver, for the shared window: frames recorded as the
// renderer records them (the clear and one triangle of the render pass's pipeline), submitted and
// presented, and the swapchain re-created after the window was resized from outside (xdotool). Validation is on; any
// validation error, also a GPU object left alive when the device goes, fails the test.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log.hpp"
#include "platform/window.hpp"
#include "shaders/triangle_frag.hpp"
#include "shaders/triangle_vert.hpp"
#include "support/expect_error.hpp"
#include "support/gpu.hpp"
#include "support/log_capture.hpp"
#include "support/xvfb.hpp"
#include "vulkan/buffer.hpp"
#include "vulkan/commandbuffer.hpp"
#include "vulkan/renderpass.hpp"
#include "vulkan/shader_fixtures.hpp"
#include "vulkan/swapchain.hpp"

namespace vondrel {
namespace {

using test::Attribute;
using test::Words;

constexpr uint32_t IN_FLIGHT = 2;
constexpr uint32_t WISHED_IMAGES = 3;

// Colour triangles in clip space: a position and a colour per vertex, one colour output.
ShaderConfiguration triangleShader(std::string name = "triangle shader") {
  ShaderConfiguration config;
  config.name = std::move(name);
  config.vertexBinary = Words(shaders::triangle_vert);
  config.fragmentBinary = Words(shaders::triangle_frag);
  config.inputs = {Attribute("position", DataType::Vec3F32), Attribute("color", DataType::Vec4F32)};
  config.intermediates = {Attribute("outcolor", DataType::Vec4F32)};
  config.outputs = {Attribute("color", DataType::Vec4F32)};
  return config;
}

MaterialType coloredMaterial(std::string name = "colored") {
  return {std::move(name), {{"position", DataType::Vec3F32}, {"color", DataType::Vec4F32}}, {}, {}};
}

bool operator==(VkExtent2D a, VkExtent2D b) { return a.width == b.width && a.height == b.height; }

std::string text(VkExtent2D e) { return std::to_string(e.width) + "x" + std::to_string(e.height); }

class Present : public test::GpuTest {
 protected:
  void TearDown() override {
    if (device.vk != VK_NULL_HANDLE) vkDeviceWaitIdle(device.vk);
    if (swapchain && swapchain->vk != VK_NULL_HANDLE) Destroy(*swapchain);
    Destroy(pool);
    for (Buffer& buffer : triangle) Destroy(buffer);
    Destroy(renderPass);
    if (resized) resizeWindow(originalSize);
    GpuTest::TearDown();
  }

  VkSurfaceFormatKHR surfaceFormat() const {
    return FilterSurfaceFormat(GetSurfaceFormats(gpu), VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
  }

  VkExtent2D currentExtent() const { return GetSurfaceCapabilities(gpu).currentExtent; }

  // The renderer's start-up: the render pass with the triangle pipeline, the swapchain for it, one
  // command buffer per frame; and the triangle's vertex buffers.
  void start(VkSampleCountFlagBits samples) {
    const ShaderPair pairs[] = {{coloredMaterial(), triangleShader()}};
    renderPass = CreateRenderPass(device, pairs, Vec4f{{0.1f, 0.2f, 0.3f, 1.0f}}, false, samples);
    swapchain = CreateSwapchain(device, renderPass.vk, surfaceFormat(), IN_FLIGHT, samples, WISHED_IMAGES,
                                VK_NULL_HANDLE, false);
    pool = CreateCommandBufferPool(device, queue.family, IN_FLIGHT);
    const float positions[] = {-0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, -0.5f, 0.0f};
    const float colors[] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    for (auto [data, size] : {std::pair<const void*, size_t>{positions, sizeof positions}, {colors, sizeof colors}}) {
      triangle.push_back(CreateBuffer(device, size, {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT}, true, false, true));
      SetData(triangle.back(), queue, data, size);
    }
  }

  // Records the acquired frame as the renderer does (the clear and one triangle), submits and presents
  // it, and moves on to the next frame in flight. Answers what Swap answered.
  bool drawAcquiredFrame() {
    VkCommandBuffer commandBuffer = pool.buffers[swapchain->currentInFlight];
    BeginRenderCommands(commandBuffer, renderPass, CurrentFramebuffer(*swapchain), true);
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, renderPass.shaderPipelines.at(0).second.vk);
    const VkBuffer buffers[] = {triangle.at(0).vk, triangle.at(1).vk};
    const VkDeviceSize offsets[] = {0, 0};
    vkCmdBindVertexBuffers(commandBuffer, 0, 2, buffers, offsets);
    vkCmdDraw(commandBuffer, 3, 1, 0, 0);
    EndRenderCommands(commandBuffer);
    bool presented = Swap(*swapchain, queue, commandBuffer);
    swapchain->currentInFlight = (swapchain->currentInFlight + 1) % swapchain->inFlightFrames;
    return presented;
  }

  void drawFrames(int n) {
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      ASSERT_TRUE(AcquireNextFrame(*swapchain));
      ASSERT_TRUE(drawAcquiredFrame());
    }
  }

  // The renderer's re-creation: a new swapchain in place of the old one, which goes once the GPU is idle.
  void recreate() {
    std::optional<Swapchain> fresh = Recreate(*swapchain);
    ASSERT_TRUE(fresh.has_value());
    vkDeviceWaitIdle(device.vk);
    Destroy(*swapchain);
    swapchain = std::move(fresh);
  }

  static std::string windowId() {
    static const std::string id = [] {
      test::ToolResult found =
          test::RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^vondrel gpu test$"});
      std::string first;
      std::istringstream(found.output) >> first;
      return first;
    }();
    return id;
  }

  static Vec2I32 windowGeometry() {
    test::ToolResult result = test::RunTool({"xdotool", "getwindowgeometry", "--shell", windowId()});
    Vec2I32 size{};
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("WIDTH=", 0) == 0) size[0] = std::stoi(line.substr(6));
      if (line.rfind("HEIGHT=", 0) == 0) size[1] = std::stoi(line.substr(7));
    }
    return size;
  }

  // Resizes the window from outside and pumps its events until the surface has a new extent.
  void resizeWindow(Vec2I32 size) {
    if (!resized) originalSize = windowGeometry();
    const VkExtent2D before = currentExtent();
    test::ToolResult result = test::RunTool(
        {"xdotool", "windowsize", "--sync", windowId(), std::to_string(size[0]), std::to_string(size[1])});
    ASSERT_EQ(result.exitCode, 0) << "xdotool windowsize";
    resized = size != originalSize;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (currentExtent() == before && std::chrono::steady_clock::now() < deadline) {
      PendingEvents(test::SharedWindow());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(currentExtent() == before) << "the surface kept " << text(before);
  }

  RenderPass renderPass;
  std::optional<Swapchain> swapchain;
  CommandBufferPool pool;
  std::vector<Buffer> triangle;  // positions, colours
  bool resized = false;          // the window is not at originalSize, its size before the test
  Vec2I32 originalSize{};
};

TEST_F(Present, DrawsFramesWithAndWithoutMultisampling) {
  // As the game asks: at most 4 samples, as the device allows (lavapipe: 4).
  const VkSampleCountFlagBits most =
      ChooseSampleCount(gpu.properties.limits.framebufferColorSampleCounts,
                        gpu.properties.limits.framebufferDepthSampleCounts, VK_SAMPLE_COUNT_4_BIT);
  for (VkSampleCountFlagBits samples : {VK_SAMPLE_COUNT_1_BIT, most}) {
    SCOPED_TRACE(std::to_string(samples) + " samples");
    const VkSurfaceCapabilitiesKHR surface = GetSurfaceCapabilities(gpu);
    std::string log = test::CaptureLog(LogLevel::lvlDebug, [&] { start(samples); });
    ASSERT_TRUE(swapchain.has_value());

    // The driver may make more images than asked for (lavapipe does for mailbox).
    const uint32_t images = swapchain->nFramebuffers;
    EXPECT_GE(images, SwapchainImageCount(WISHED_IMAGES, surface));
    EXPECT_EQ(swapchain->framebufferViews.size(), images);
    ASSERT_EQ(swapchain->framebuffers.size(), images);
    EXPECT_EQ(swapchain->dimension, (Vec2U32{{surface.currentExtent.width, surface.currentExtent.height}}));
    for (const Framebuffer& framebuffer : swapchain->framebuffers)
      EXPECT_EQ(framebuffer.dimension, swapchain->dimension);
    EXPECT_EQ(swapchain->msaaImage.has_value(), samples != VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(swapchain->msaaImageView.has_value(), samples != VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(swapchain->queueFinishedFence.size(), IN_FLIGHT);
    EXPECT_EQ(swapchain->imageAvailableSemaphore.size(), IN_FLIGHT);
    EXPECT_EQ(swapchain->renderFinishedSemaphore.size(), IN_FLIGHT);
    EXPECT_EQ(swapchain->presentQueue.vk, queue.vk);
    EXPECT_EQ(swapchain->currentInFlight, 0u);
    EXPECT_EQ(swapchain->renderPass, renderPass.vk);
    std::string line = "DEBUG Created swapchain with: " + std::to_string(images) +
                       " framebuffers, 2 in-flight frames, " + text(surface.currentExtent) + "\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;

    drawFrames(6);
    EXPECT_EQ(swapchain->currentInFlight, 0u);

    vkDeviceWaitIdle(device.vk);
    Destroy(*swapchain);
    EXPECT_EQ(swapchain->vk, VK_NULL_HANDLE);
    Destroy(pool);
    for (Buffer& buffer : triangle) Destroy(buffer);
    triangle.clear();
    Destroy(renderPass);
  }
}

TEST_F(Present, RecreatesAfterTheWindowWasResized) {
  start(ChooseSampleCount(gpu.properties.limits.framebufferColorSampleCounts,
                          gpu.properties.limits.framebufferDepthSampleCounts, VK_SAMPLE_COUNT_4_BIT));
  ASSERT_TRUE(swapchain.has_value());
  drawFrames(2);
  const Vec2U32 first = swapchain->dimension;

  // Resized between frames: acquiring fails (suboptimal on Xvfb) and leaves the frame's fence
  // signalled, so a second attempt on the same swapchain returns at once.
  resizeWindow({{400, 300}});
  EXPECT_FALSE(AcquireNextFrame(*swapchain));
  const Fence& fence = swapchain->queueFinishedFence[swapchain->currentInFlight];
  EXPECT_EQ(vkGetFenceStatus(device.vk, fence.vk), VK_SUCCESS);
  EXPECT_FALSE(AcquireNextFrame(*swapchain));
  vkDeviceWaitIdle(device.vk);
  recreate();
  EXPECT_NE(swapchain->dimension, first);
  EXPECT_EQ(swapchain->dimension, (Vec2U32{{currentExtent().width, currentExtent().height}}));
  drawFrames(3);

  // Resized between acquire and present: whichever of present or the next acquire notices, the
  // renderer's way of re-creating ends with a swapchain of the new size.
  ASSERT_TRUE(AcquireNextFrame(*swapchain));
  resizeWindow(originalSize);
  if (!drawAcquiredFrame()) recreate();
  if (!AcquireNextFrame(*swapchain)) {
    vkDeviceWaitIdle(device.vk);
    recreate();
    ASSERT_TRUE(AcquireNextFrame(*swapchain));
  }
  EXPECT_TRUE(drawAcquiredFrame());
  EXPECT_EQ(swapchain->dimension, first);
  drawFrames(3);
}

TEST_F(Present, RenderPassMakesOnePipelinePerShaderPairInOrder) {
  const ShaderPair pairs[] = {{coloredMaterial(), triangleShader("first")},
                              {coloredMaterial("other"), triangleShader("second")},
                              {coloredMaterial(), triangleShader("third")}};
  const Vec4f clear{{0.25f, 0.5f, 0.75f, 1.0f}};
  renderPass = CreateRenderPass(device, pairs, clear, true, VK_SAMPLE_COUNT_1_BIT);
  EXPECT_NE(renderPass.vk, VK_NULL_HANDLE);
  EXPECT_EQ(renderPass.device.vk, device.vk);
  EXPECT_EQ(renderPass.clearColor, clear);
  ASSERT_EQ(renderPass.shaderPipelines.size(), 3u);
  const char* const expected[][2] = {{"colored", "first"}, {"other", "second"}, {"colored", "third"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& [materialType, pipeline] = renderPass.shaderPipelines[i];
    EXPECT_EQ(materialType.name, expected[i][0]);
    EXPECT_EQ(pipeline.shaderConfiguration.name, expected[i][1]);
    EXPECT_NE(pipeline.vk, VK_NULL_HANDLE);
  }
}

// Every shader is checked before anything is made, and a pipeline that cannot be made takes the
// render pass and the pipelines made before it along (a leak would fail at the device's end).
TEST_F(Present, RenderPassThatCannotBeMadeLeavesNothingBehind) {
  ShaderConfiguration noOutput = triangleShader();
  noOutput.outputs.clear();
  ShaderConfiguration twoOutputs = triangleShader();
  twoOutputs.outputs.push_back(Attribute("glow", DataType::Vec4F32));
  const MaterialType positionsOnly{"positions only", {{"position", DataType::Vec3F32}}, {}, {}};
  const uint32_t limit = gpu.properties.limits.maxPerStageDescriptorSamplers;
  ShaderConfiguration tooManySamplers = triangleShader("greedy");
  tooManySamplers.samplers = {Attribute("tex", DataType::TextureType)};
  tooManySamplers.samplers[0].arrayCount = limit + 1;

  const ShaderPair good{coloredMaterial(), triangleShader()};
  struct Case {
    std::vector<ShaderPair> pairs;
    std::string_view kind;
    std::string message;
  };
  const Case cases[] = {
      {{good, {positionsOnly, triangleShader()}},
       kind::AssertionDefect,
       "material(63, 7) `materialType.vertexAttributes.contains(attr.name)` MaterialType 'positions only' requires "
       "vertex attribute 'color' in order to be renderable with the assigned shader 'triangle shader'"},
      {{good, {coloredMaterial(), noOutput}},
       kind::AssertionDefect,
       "renderpass(101, 5) `shaderconfig.outputs.len == 1` "},
      {{good, {coloredMaterial(), twoOutputs}},
       kind::AssertionDefect,
       "renderpass(101, 5) `shaderconfig.outputs.len == 1` "},
      {{good, good, {coloredMaterial(), tooManySamplers}},
       kind::Exception,
       "Shader 'greedy' has " + std::to_string(limit + 1) + " sampler slots, the device allows " +
           std::to_string(limit) + " per stage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    test::ExpectError([&] { CreateRenderPass(device, c.pairs, Vec4f{}, false, VK_SAMPLE_COUNT_4_BIT); }, c.kind,
                      c.message);
  }
}

// A device without a presenting queue: everything made up to the check is destroyed again (the
// validation layer reports any object still alive when the device goes).
TEST_F(Present, AFailedCreationLeavesNothingBehind) {
  renderPass = CreateRenderPass(device, {}, Vec4f{}, false, VK_SAMPLE_COUNT_4_BIT);
  Device noPresenting = device;
  for (auto& [family, q] : noPresenting.queues) q.presentation = false;
  test::ExpectAssertion(
      [&] {
        CreateSwapchain(noPresenting, renderPass.vk, surfaceFormat(), IN_FLIGHT, VK_SAMPLE_COUNT_4_BIT, WISHED_IMAGES,
                        VK_NULL_HANDLE, false);
      },
      "swapchain(117, 5) `device.FirstPresentationQueue().isSome` No present queue found");
}

}  // namespace
}  // namespace vondrel
