// Engine test support: the shared engine and the frame capture.
#include "support/shared_engine.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "core/imagetypes.hpp"
#include "core/log.hpp"
#include "core/vulkanapi.hpp"
#include "platform/window.hpp"
#include "renderer.hpp"
#include "support/gpu.hpp"
#include "vulkan/commandbuffer.hpp"
#include "vulkan/swapchain.hpp"

namespace vondrel::test {

namespace {


// Records one pipeline barrier that moves the first mip level and array layer of a colour image
// between layouts, with the given access masks and stages and no queue family transfer.
void ImageBarrier(VkCommandBuffer commandBuffer, VkImage image, VkImageLayout from, VkImageLayout to,
                  VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlagBits srcStage,
                  VkPipelineStageFlagBits dstStage) {
  VkImageMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  barrier.oldLayout = from;
  barrier.newLayout = to;
  barrier.srcAccessMask = srcAccess;
  barrier.dstAccessMask = dstAccess;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  const VkPipelineStageFlagBits src[] = {srcStage};
  const VkPipelineStageFlagBits dst[] = {dstStage};
  PipelineBarrier(commandBuffer, src, dst, {}, {}, std::span<const VkImageMemoryBarrier>(&barrier, 1));
}

}  // namespace

Engine& SharedEngine() {
  // Built once by the first caller in a function-local static; every later call returns the same
  // engine. The test switches are set before InitEngine, so they are in place when it builds the
  // engine.
  static Engine engine = [] {
    StartDisplayAndLoader();
    InitImageTypes();
    AddConsoleLogger(stdout);
    engineTestSwitches.startAudio = false;
    swapchainTestSwitches.readable = true;
    Engine e = InitEngine("vondrel engine test", false, VULKAN_1_3, std::vector<std::string>{"VK_EXT_debug_utils"});
    static DebugMessenger messenger = CreateDebugMessenger(e.instance);
    (void)messenger;  // lives for the process: it reports validation errors
    return e;
  }();
  return engine;
}

Engine& SharedEngineWithRenderer(std::span<const ShaderPair> shaders, Vec4f clearColor) {
  Engine& engine = SharedEngine();
  // Only the first call builds the renderer; later calls ignore their shaders and clear colour and
  // return the engine as it is.
  if (!engine.renderer) {
    InitRenderer(engine, shaders, clearColor, false, false, 2,
                 MaxFramebufferSampleCount(engine, VK_SAMPLE_COUNT_4_BIT));
  }
  return engine;
}

// Records the failure before RaisePendingDebugError is called with the label test end, the same
// two steps GpuTest::TearDown ends with.
void ExpectNoValidationError() {
  EXPECT_FALSE(DebugErrorPending());
  RaisePendingDebugError("test end");
}

// >>frame capture

FrameCapture::FrameCapture() {
  // The renderer calls this hook after each render pass; the lambda holds this, so the capture
  // must outlive every frame recorded while the hook is set.
  rendererTestSwitches.afterRenderPass = [this](VkCommandBuffer commandBuffer, const Swapchain& swapchain) {
    record(commandBuffer, swapchain);
  };
}

FrameCapture::~FrameCapture() {
  // Clears the hook first so that no later frame writes through this object, then waits for the
  // device before freeing a buffer that a frame in flight may still target.
  rendererTestSwitches.afterRenderPass = nullptr;
  if (pixels_.vk != VK_NULL_HANDLE) {
    vkDeviceWaitIdle(pixels_.device.vk);
    Destroy(pixels_);
  }
}

void FrameCapture::record(VkCommandBuffer commandBuffer, const Swapchain& swapchain) {
  const uint32_t width = swapchain.dimension[0];
  const uint32_t height = swapchain.dimension[1];
  // Reallocates on the first frame or when the swapchain size changes; the size is width × height
  // × 4 bytes, e.g. 800 × 600 gives 1,920,000.
  if (width != width_ || height != height_ || pixels_.vk == VK_NULL_HANDLE) {
    // A resized window: the old buffer may still be written by a frame in flight.
    if (pixels_.vk != VK_NULL_HANDLE) {
      vkDeviceWaitIdle(pixels_.device.vk);
      Destroy(pixels_);
    }
    pixels_ = CreateBuffer(swapchain.device, uint64_t{width} * height * 4, {VK_BUFFER_USAGE_TRANSFER_DST_BIT}, true,
                           false, true);
    width_ = width;
    height_ = height;
  }
  // at() throws if the current framebuffer index is out of range.
  const VkImage image = swapchain.framebufferViews.at(swapchain.currentFramebufferIndex).image.vk;
  // Moves the image to a transfer source once colour writes end, copies it, then returns it to the
  // present layout that presentation after this command buffer expects.
  ImageBarrier(commandBuffer, image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
               VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
               VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
  VkBufferImageCopy region{};
  // A zero buffer row length and image height mean tightly packed rows, which matches the width ×
  // 4 stride that Pixel and Pixels assume.
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent = {width, height, 1};
  vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, pixels_.vk, 1, &region);
  ImageBarrier(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
               VK_ACCESS_TRANSFER_READ_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
  frames_ += 1;
}

Rgba FrameCapture::Pixel(uint32_t x, uint32_t y) const {
  // Waits for the whole device so that the last recorded copy has finished before host memory is
  // read; e.g. pixel (2, 1) of an 800-wide frame starts at byte (1 × 800 + 2) × 4 = 3208.
  vkDeviceWaitIdle(pixels_.device.vk);
  const auto* p = static_cast<const uint8_t*>(pixels_.memory().data) + (uint64_t{y} * width_ + x) * 4;
  return {p[2], p[1], p[0], p[3]};  // B8G8R8A8
}

std::vector<Rgba> FrameCapture::Pixels() const {
  vkDeviceWaitIdle(pixels_.device.vk);
  const auto* p = static_cast<const uint8_t*>(pixels_.memory().data);
  std::vector<Rgba> all(size_t{width_} * height_);
  for (Rgba& pixel : all) {
    pixel = {p[2], p[1], p[0], p[3]};  // B8G8R8A8
    p += 4;
  }
  return all;
}

Rgba FrameCapture::At(float x, float y) const {
  // Maps -1 to column 0 and 1 to the width, which the clamp turns into the last column; for a
  // width of 800, x = 0 gives column 400.
  const auto col = static_cast<uint32_t>((x + 1) / 2 * static_cast<float>(width_));
  const auto row = static_cast<uint32_t>((y + 1) / 2 * static_cast<float>(height_));
  return Pixel(std::min(col, width_ - 1), std::min(row, height_ - 1));
}

int SrgbByte(float linear) {
  // The sRGB transfer function, linear below 0.0031308 and a 2.4 power curve above; e.g. 0.5 gives
  // about 0.7354, which rounds to byte 188.
  const double c = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
  return static_cast<int>(std::lround(c * 255.0));
}

void ExpectColor(const Rgba& got, const Rgba& expected, const char* where, int tolerance) {
  SCOPED_TRACE(where);
  // Alpha is not compared.
  EXPECT_NEAR(got.r, expected.r, tolerance);
  EXPECT_NEAR(got.g, expected.g, tolerance);
  EXPECT_NEAR(got.b, expected.b, tolerance);
}

}  // namespace vondrel::test
