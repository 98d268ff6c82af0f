// GPU images, views, samplers and texture uploads on the real driver, validation on. Uploaded textures
// are read back by copying them into a mapped buffer (the test switch makes them transfer sources).
#include <gtest/gtest.h>

#include <vector>

#include "support/expect_error.hpp"
#include "support/gpu.hpp"
#include "support/log_capture.hpp"
#include "vulkan/buffer.hpp"
#include "vulkan/commandbuffer.hpp"
#include "vulkan/image.hpp"

namespace vondrel {
namespace {

// Builds on the shared started-GPU fixture: SetUp makes uploaded textures readable, and TearDown
// resets both global switch sets before the base teardown so no test carries them into the next.
class GpuImage : public test::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    // Set after the base set-up and before the test body uploads anything.
    textureTestSwitches.readable = true;
  }
  void TearDown() override {
    // Reset to defaults here because the switches are globals that would otherwise stay set for
    // later tests.
    textureTestSwitches = {};
    memoryTestSwitches = {};
    GpuTest::TearDown();
  }

  // The bytes of a texture image, which leaves in transfer-source layout.
  std::vector<uint8_t> readBack(const VulkanImage& image) {
    // The byte count is width times height times depth, with depth being bytes per pixel: a 2x2
    // RGBA texture gives 2*2*4 = 16. The width is widened to 64 bits before multiplying so large
    // sizes cannot wrap.
    uint64_t size = uint64_t{image.width} * image.height * image.depth;
    Buffer buffer = CreateBuffer(device, size, {VK_BUFFER_USAGE_TRANSFER_DST_BIT}, true, false, true);
    // The mapped bytes are read only after this call returns.
    WithSingleUseCommandBuffer(device, queue, [&](VkCommandBuffer commandBuffer) {
      VkImageMemoryBarrier barrier{};
      barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
      // The fragment-shader read access matches the source stage passed below, so any sampling
      // finishes before the copy reads.
      barrier.srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
      barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
      barrier.oldLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;  // where uploads leave textures
      barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
      barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      barrier.image = image.vk;
      // Colour aspect, mip level 0, one level, layer 0, one layer.
      barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
      PipelineBarrier(commandBuffer, std::vector{VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT},
                      std::vector{VK_PIPELINE_STAGE_TRANSFER_BIT}, {}, {}, std::vector{barrier});
      VkBufferImageCopy region{};
      region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      // The extent depth is 1 because image.depth holds bytes per pixel, not a third dimension.
      region.imageExtent = {image.width, image.height, 1};
      vkCmdCopyImageToBuffer(commandBuffer, image.vk, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer.vk, 1, &region);
    });
    // The mapped bytes are copied out before Destroy releases the buffer and its memory.
    const uint8_t* data = static_cast<const uint8_t*>(buffer.memory().data);
    std::vector<uint8_t> bytes(data, data + size);
    Destroy(buffer);
    return bytes;
  }
};

// Four RGBA pixels whose bytes must come back unchanged, because an sRGB format stores the encoded
// bytes as given.
TEST_F(GpuImage, RgbaTextureIsStoredAsSrgbWithItsBytesUnchanged) {
  const std::vector<RGBAPixel> pixels = {{255, 0, 0, 255}, {0, 128, 0, 64}, {10, 20, 30, 40}, {255, 255, 255, 0}};
  Texture texture("rgba", NewImage<RGBAPixel>(2, 2, pixels), {1, 1, 2, 2});
  VulkanTexture uploaded = UploadTexture(device, queue, texture);
  EXPECT_EQ(uploaded.image.format, VK_FORMAT_R8G8B8A8_SRGB);
  EXPECT_EQ(uploaded.image.depth, 4u);
  EXPECT_NE(uploaded.imageView.vk, VK_NULL_HANDLE);
  EXPECT_EQ(uploaded.imageView.image.vk, uploaded.image.vk);
  EXPECT_NE(uploaded.sampler.vk, VK_NULL_HANDLE);
  // The upload lands in device-local memory, which is why readBack copies through its own buffer
  // rather than reading the image's memory.
  EXPECT_TRUE(HasFlag(uploaded.image.memory().memoryType, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));

  std::vector<uint8_t> bytes = readBack(uploaded.image);
  const uint8_t* expected = reinterpret_cast<const uint8_t*>(pixels.data());
  // 16 bytes: 2 x 2 pixels at 4 bytes each, in pixel order.
  EXPECT_EQ(bytes, std::vector<uint8_t>(expected, expected + 16));

  Destroy(uploaded);
  // Destroy clears each handle and the image's memory in the record itself.
  EXPECT_EQ(uploaded.image.vk, VK_NULL_HANDLE);
  EXPECT_FALSE(uploaded.image.memoryAllocated());
  EXPECT_EQ(uploaded.imageView.vk, VK_NULL_HANDLE);
  EXPECT_EQ(uploaded.sampler.vk, VK_NULL_HANDLE);
}

TEST_F(GpuImage, GreyTextureFallsBackToUnormWithLinearValues) {
  // Rows of three bytes: the copy must take them tightly packed.
  const std::vector<GrayPixel> pixels = {0, 64, 128, 188, 230, 255};
  Image<GrayPixel> image = NewImage<GrayPixel>(3, 2, pixels);
  VulkanTexture uploaded = UploadTexture(device, queue, Texture("grey", image));
  // The driver may lack a single-channel sRGB format; either format is accepted, and the expected
  // bytes depend on which one was chosen.
  ASSERT_TRUE(uploaded.image.format == VK_FORMAT_R8_SRGB || uploaded.image.format == VK_FORMAT_R8_UNORM);
  EXPECT_EQ(uploaded.image.depth, 1u);
  std::vector<uint8_t> bytes = readBack(uploaded.image);
  std::vector<GrayPixel> expected = pixels;
  if (uploaded.image.format == VK_FORMAT_R8_UNORM) {
    // With the UNORM fallback the values are converted to linear before upload; the inequality
    // checks that the conversion really changed these pixels.
    expected = AsLinear(image)->imagedata;
    EXPECT_NE(expected, pixels);
  }
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(image->imagedata, pixels);  // the CPU image is left alone
  Destroy(uploaded);

  // One pixel, one byte.
  VulkanTexture single = UploadTexture(device, queue, Texture("dot", NewImage<GrayPixel>(1, 1)));
  // A fresh 1x1 grey image holds one zero byte, and zero stays zero under either format.
  EXPECT_EQ(readBack(single.image), std::vector<uint8_t>{0});
  Destroy(single);
}

TEST_F(GpuImage, UploadWorksWithUnmappableMemoryToo) {
  // Turns on both memory test switches for the unmappable-memory case the test name describes; the
  // single pixel must still come back as its four bytes.
  memoryTestSwitches = {true, true};
  const std::vector<RGBAPixel> pixels = {{1, 2, 3, 4}};
  VulkanTexture uploaded = UploadTexture(device, queue, Texture("one", NewImage<RGBAPixel>(1, 1, pixels)));
  EXPECT_EQ(readBack(uploaded.image), (std::vector<uint8_t>{1, 2, 3, 4}));
  Destroy(uploaded);
}

TEST_F(GpuImage, TextureImageChecks) {
  Image<RGBAPixel> rgba = NewImage<RGBAPixel>(1, 1);
  Image<GrayPixel> grey = NewImage<GrayPixel>(2, 1);
  // Arguments are width, height, depth and pixels; each call breaks one check while the rest stay
  // valid.
  test::ExpectAssertion([&] { createTextureImage(device, queue, 0, 1, 4, rgba); }, "image(186, 3) `\n0 < width` ");
  test::ExpectAssertion([&] { createTextureImage(device, queue, 1, 0, 4, rgba); }, "image(187, 3) `\n0 < height` ");
  // A depth of 2 is refused outright, even with two bytes of grey pixels to back it.
  test::ExpectAssertion([&] { createTextureImage(device, queue, 1, 1, 2, grey); },
                        "image(188, 3) `\nnot (depth == 2)` ");
  // A width of a million exceeds the maximum extent the device reports for the format.
  test::ExpectAssertion([&] { createTextureImage(device, queue, 1000000, 1, 4, rgba); },
                        "image(227, 3) `width <= uint64(formatProperties.imageFormatProperties.maxExtent.width)` ");
  test::ExpectAssertion([&] { createTextureImage(device, queue, 1, 1000000, 4, rgba); },
                        "image(228, 3) `height <= uint64(formatProperties.imageFormatProperties.maxExtent.height)` ");
  // Fewer pixels than the sizes claim: refused rather than read past the pixels.
  test::ExpectAssertion([&] { createTextureImage(device, queue, 2, 2, 4, rgba); },
                        "image(229, 3) `pixels.imagedata.len * sizeof(Pixel) == size` ");
  // An RGBA texture without an image counts as empty.
  test::ExpectAssertion([&] { UploadTexture(device, queue, Texture{}); }, "image(186, 3) `\n0 < width` ");
}

TEST_F(GpuImage, ImagesViewsAndSamplers) {
  // Zero width or height is refused by CreateImage's own assertions.
  test::ExpectAssertion([&] { CreateImage(device, 0, 4, 4, VK_FORMAT_B8G8R8A8_SRGB, VK_SAMPLE_COUNT_1_BIT, {}); },
                        "image(155, 3) `width > 0` ");
  test::ExpectAssertion([&] { CreateImage(device, 4, 0, 4, VK_FORMAT_B8G8R8A8_SRGB, VK_SAMPLE_COUNT_1_BIT, {}); },
                        "image(156, 3) `height > 0` ");
  VulkanImage none;
  // The record has a device but no image handle, so creating a view fails its validity check.
  none.device = device;
  test::ExpectAssertion([&] { CreateImageView(none); }, "image(315, 3) `image.vk.Valid` ");

  // The swapchain's multisampled colour image.
  VulkanImage image = CreateImage(device, 64, 32, 4, VK_FORMAT_B8G8R8A8_SRGB, VK_SAMPLE_COUNT_4_BIT,
                                  {VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT});
  // Four samples with transient colour-attachment usage; the image comes back with its memory
  // already allocated.
  ASSERT_NE(image.vk, VK_NULL_HANDLE);
  ASSERT_TRUE(image.memoryAllocated());
  EXPECT_GT(image.memory().size, 0u);
  ImageView view = CreateImageView(image);
  EXPECT_NE(view.vk, VK_NULL_HANDLE);

  // The layout transition nobody uses is refused.
  test::ExpectError(
      [&] {
        // This pair of layouts is not among the transitions that are handled, so it raises a plain
        // exception rather than an assertion.
        transitionImageLayout(image, queue, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
      },
      "Exception", "Unsupported layout transition!");

  // Copy into an image that is no transfer destination, from a buffer that is no transfer source.
  Buffer noSrc = CreateBuffer(device, 64 * 32 * 4, {VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT}, true, false, true);
  Buffer src = CreateBuffer(device, 64 * 32 * 4, {VK_BUFFER_USAGE_TRANSFER_SRC_BIT}, true, false, true);
  // Copy checks the buffer's usage first, then the image's; src passes the first check but fails
  // the second, since image was made without transfer-destination usage.
  test::ExpectAssertion([&] { Copy(noSrc, image, queue); },
                        "image(128, 3) `VK_BUFFER_USAGE_TRANSFER_SRC_BIT in src.usage` ");
  test::ExpectAssertion([&] { Copy(src, image, queue); },
                        "image(129, 3) `VK_IMAGE_USAGE_TRANSFER_DST_BIT in dst.usage` ");
  Destroy(noSrc);
  Destroy(src);

  VulkanSampler sampler = CreateSampler(device, Sampler{1, 0, 2, 3});
  EXPECT_NE(sampler.vk, VK_NULL_HANDLE);

  // The view is destroyed before its image, and each Destroy clears the handle in its record.
  Destroy(view);
  Destroy(image);
  Destroy(sampler);
  EXPECT_EQ(view.vk, VK_NULL_HANDLE);
  EXPECT_EQ(image.vk, VK_NULL_HANDLE);
  EXPECT_FALSE(image.memoryAllocated());
  EXPECT_EQ(sampler.vk, VK_NULL_HANDLE);
}

TEST_F(GpuImage, AllocationsAreLoggedAtDebugLevel) {
  Buffer buffer;
  VulkanImage image;
  std::string log = test::CaptureLog(LogLevel::lvlDebug, [&] {
    buffer = CreateBuffer(device, 100, {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT}, true, false, true);
    image = CreateImage(device, 3, 2, 4, VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, {VK_IMAGE_USAGE_SAMPLED_BIT});
  });
  AddConsoleLogger(stdout);  // the capture removed the fixture's handler
  // Each allocation logs its size and memory type; the expected text is built from the record's
  // own memory, so the test does not depend on the sizes the driver picks.
  EXPECT_NE(log.find(Str("DEBUG Allocating memory for buffer: ", buffer.memory().size, " bytes of type ",
                         toString(buffer.memory().memoryType), "\n")),
            std::string::npos)
      << log;
  // The image line also gives width x height x depth, here 3x2x4.
  EXPECT_NE(log.find(Str("DEBUG Allocating memory for image: 3x2x4, ", image.memory().size, " bytes of type ",
                         toString(image.memory().memoryType), "\n")),
            std::string::npos)
      << log;
  // Both records are destroyed by the test itself; the fixture's teardown does not know about
  // them.
  Destroy(buffer);
  Destroy(image);
}

}  // namespace
}  // namespace vondrel
