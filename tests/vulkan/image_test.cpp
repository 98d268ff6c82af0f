// GPU images and textures without a GPU: the format choice on synthetic devices, the layout
// transitions, the tagged memory and the checks before any driver call.
#include "vulkan/image.hpp"

#include <gtest/gtest.h>

#include <set>

#include "support/expect_error.hpp"

namespace vondrel {
namespace {

// A device that samples exactly the given formats, each with the same limits.
auto deviceSampling(std::set<VkFormat> formats) {
  return [formats](VkFormat format, VkImageFormatProperties& properties) {
    if (!formats.count(format)) return false;
    properties.maxExtent = {4096, 4096, 1};
    properties.maxResourceSize = 1ull << 31;
    return true;
  };
}

TEST(ChooseTextureFormat, SrgbFirstThenTheLinearFallback) {
  struct Case {
    uint32_t depth;
    std::set<VkFormat> supported;
    VkFormat expected;
    bool convertToLinear;
  };
  const Case cases[] = {
      {4, {VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_R8G8B8A8_UNORM}, VK_FORMAT_R8G8B8A8_SRGB, false},
      {4, {VK_FORMAT_R8G8B8A8_UNORM}, VK_FORMAT_R8G8B8A8_UNORM, true},
      // lavapipe: no R8_SRGB, so grey textures are converted and stored as UNORM.
      {1, {VK_FORMAT_R8_UNORM, VK_FORMAT_R8G8B8A8_SRGB}, VK_FORMAT_R8_UNORM, true},
      {1, {VK_FORMAT_R8_SRGB}, VK_FORMAT_R8_SRGB, false},
      {3, {VK_FORMAT_R8G8B8_UNORM}, VK_FORMAT_R8G8B8_UNORM, true},
      {2, {VK_FORMAT_R8G8_SRGB}, VK_FORMAT_R8G8_SRGB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", expected format " << c.expected);
    TextureFormat chosen = ChooseTextureFormat(c.depth, deviceSampling(c.supported));
    EXPECT_EQ(chosen.format, c.expected);
    EXPECT_EQ(IsLinearFormat(chosen.format), c.convertToLinear);
    EXPECT_EQ(chosen.properties.maxExtent.width, 4096u);
  }
  // Neither format: undefined with zero limits, so that the size assertions fail.
  TextureFormat none = ChooseTextureFormat(4, deviceSampling({VK_FORMAT_R8_UNORM}));
  EXPECT_EQ(none.format, VK_FORMAT_UNDEFINED);
  EXPECT_EQ(none.properties.maxResourceSize, 0u);
  EXPECT_EQ(none.properties.maxExtent.width, 0u);

  test::ExpectError([] { ChooseTextureFormat(5, deviceSampling({})); }, "KeyError", "key not found: 5");
}

TEST(LayoutTransition, OnlyTheTwoUploadTransitionsExist) {
  LayoutTransition toDst = GetLayoutTransition(VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  EXPECT_EQ(toDst.srcAccess, 0u);
  EXPECT_EQ(toDst.dstAccess, VK_ACCESS_TRANSFER_WRITE_BIT);
  EXPECT_EQ(toDst.srcStage, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
  EXPECT_EQ(toDst.dstStage, VK_PIPELINE_STAGE_TRANSFER_BIT);
  LayoutTransition toRead =
      GetLayoutTransition(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  EXPECT_EQ(toRead.srcAccess, VK_ACCESS_TRANSFER_WRITE_BIT);
  EXPECT_EQ(toRead.dstAccess, VK_ACCESS_SHADER_READ_BIT);
  EXPECT_EQ(toRead.srcStage, VK_PIPELINE_STAGE_TRANSFER_BIT);
  EXPECT_EQ(toRead.dstStage, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);

  const std::pair<VkImageLayout, VkImageLayout> unsupported[] = {
      {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
      {VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
      {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
  };
  for (const auto& transition : unsupported) {
    const VkImageLayout from = transition.first, to = transition.second;  // captured below
    SCOPED_TRACE(testing::Message() << from << " -> " << to);
    test::ExpectError([&] { GetLayoutTransition(from, to); }, "Exception", "Unsupported layout transition!");
    // Refused before anything is recorded: no device or queue is touched.
    test::ExpectError([&] { transitionImageLayout(VulkanImage{}, Queue{}, from, to); }, "Exception",
                      "Unsupported layout transition!");
  }
}

TEST(VulkanImage, MemoryExistsOnlyWhileAllocated) {
  VulkanImage image;
  test::ExpectError([&] { (void)image.memory(); }, "FieldDefect",
                    "field 'memory' is not accessible for type 'VulkanImage' using 'memoryAllocated = 0'");
  VulkanTexture texture;
  Destroy(texture);  // nothing made, nothing destroyed
  EXPECT_EQ(texture.image.vk, VK_NULL_HANDLE);
}

TEST(UploadTexture, AssertsTheDevice) {
  test::ExpectAssertion([] { UploadTexture(Device{}, Queue{}, EMPTY_TEXTURE); }, "image(350, 3) `device.vk.Valid` ");
}

}  // namespace
}  // namespace vondrel
