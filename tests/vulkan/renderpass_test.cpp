// The render pass's attachments, subpass references and dependency, per sample count.
#include "vulkan/renderpass.hpp"

#include <gtest/gtest.h>

#include "support/expect_error.hpp"

namespace vondrel {
namespace {

// Checks one attachment against the fields that stay the same in every case: the B8G8R8A8_SRGB
// format, the STORE store op, don't-care stencil ops and an undefined initial layout. Only the
// sample count, the load op and the final layout differ from one caller to the next.
void expectAttachment(const VkAttachmentDescription& a, VkSampleCountFlagBits samples, VkAttachmentLoadOp load,
                      VkImageLayout finalLayout) {
  EXPECT_EQ(a.flags, 0u);
  EXPECT_EQ(a.format, VK_FORMAT_B8G8R8A8_SRGB);
  EXPECT_EQ(a.samples, samples);
  EXPECT_EQ(a.loadOp, load);
  EXPECT_EQ(a.storeOp, VK_ATTACHMENT_STORE_OP_STORE);
  EXPECT_EQ(a.stencilLoadOp, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
  EXPECT_EQ(a.stencilStoreOp, VK_ATTACHMENT_STORE_OP_DONT_CARE);
  EXPECT_EQ(a.initialLayout, VK_IMAGE_LAYOUT_UNDEFINED);
  EXPECT_EQ(a.finalLayout, finalLayout);
}

// With one sample there is nothing to resolve. The single attachment is cleared, stored and left
// in PRESENT_SRC, so the image the subpass draws into through reference 0 is the one presented.
TEST(RenderPassLayout, OneSampleDrawsStraightIntoThePresentedImage) {
  RenderPassLayout layout = DescribeRenderPass(VK_FORMAT_B8G8R8A8_SRGB, VK_SAMPLE_COUNT_1_BIT);
  ASSERT_EQ(layout.attachments.size(), 1u);
  expectAttachment(layout.attachments[0], VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
                   VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
  EXPECT_EQ(layout.colorReference.attachment, 0u);
  EXPECT_EQ(layout.colorReference.layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  EXPECT_FALSE(layout.resolveReference.has_value());
}

// Attachment 0 is the multisampled image, cleared and kept in COLOR_ATTACHMENT_OPTIMAL. Attachment
// 1 is the single-sample image the resolve writes, so its earlier content is don't care, and only
// it ends in PRESENT_SRC.
TEST(RenderPassLayout, MoreSamplesResolveIntoASecondAttachment) {
  for (VkSampleCountFlagBits samples : {VK_SAMPLE_COUNT_2_BIT, VK_SAMPLE_COUNT_4_BIT, VK_SAMPLE_COUNT_8_BIT}) {
    SCOPED_TRACE(samples);
    RenderPassLayout layout = DescribeRenderPass(VK_FORMAT_B8G8R8A8_SRGB, samples);
    ASSERT_EQ(layout.attachments.size(), 2u);
    expectAttachment(layout.attachments[0], samples, VK_ATTACHMENT_LOAD_OP_CLEAR,
                     VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    expectAttachment(layout.attachments[1], VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                     VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    EXPECT_EQ(layout.colorReference.attachment, 0u);
    ASSERT_TRUE(layout.resolveReference.has_value());
    EXPECT_EQ(layout.resolveReference->attachment, 1u);
    EXPECT_EQ(layout.resolveReference->layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  }
}

// The dependency is the same whatever the sample count: the subpass waits on work from before the
// render pass, since srcSubpass is VK_SUBPASS_EXTERNAL.
TEST(RenderPassLayout, OneDependencyFromOutsideTheSubpass) {
  for (VkSampleCountFlagBits samples : {VK_SAMPLE_COUNT_1_BIT, VK_SAMPLE_COUNT_4_BIT}) {
    const VkSubpassDependency d = DescribeRenderPass(VK_FORMAT_B8G8R8A8_SRGB, samples).dependency;
    EXPECT_EQ(d.srcSubpass, 0xFFFFFFFFu);
    EXPECT_EQ(d.dstSubpass, 0u);
    EXPECT_EQ(d.srcStageMask, 0x400u | 0x200u);   // colour attachment output, late fragment tests
    EXPECT_EQ(d.dstStageMask, 0x400u | 0x100u);   // colour attachment output, early fragment tests
    EXPECT_EQ(d.srcAccessMask, 0x100u | 0x400u);  // colour and depth-stencil attachment writes
    EXPECT_EQ(d.dstAccessMask, 0x100u | 0x400u);
    EXPECT_EQ(d.dependencyFlags, 0u);
  }
}

// A default Device holds a null handle, so CreateRenderPass asserts before any driver call. In
// each BeginRenderCommands call exactly one handle is invalid, and the expected message names that
// handle.
TEST(RenderPass, ChecksItsHandlesBeforeCallingTheDriver) {
  test::ExpectAssertion([] { CreateRenderPass(Device{}, {}, Vec4f{}, false, VK_SAMPLE_COUNT_1_BIT); },
                        "renderpass(24, 3) `device.vk.Valid` ");

  // These non-null handles only have to pass the validity checks; each call below asserts before
  // any of them could reach the driver.
  const auto commandBuffer = reinterpret_cast<VkCommandBuffer>(uintptr_t{1});
  RenderPass pass;
  pass.vk = reinterpret_cast<VkRenderPass>(uintptr_t{2});
  Framebuffer framebuffer;
  framebuffer.vk = reinterpret_cast<VkFramebuffer>(uintptr_t{3});
  test::ExpectAssertion([&] { BeginRenderCommands(VK_NULL_HANDLE, pass, framebuffer, true); },
                        "renderpass(106, 3) `commandBuffer.Valid` ");
  test::ExpectAssertion([&] { BeginRenderCommands(commandBuffer, RenderPass{}, framebuffer, true); },
                        "renderpass(107, 3) `renderpass.vk.Valid` ");
  test::ExpectAssertion([&] { BeginRenderCommands(commandBuffer, pass, Framebuffer{}, true); },
                        "renderpass(108, 3) `framebuffer.vk.Valid` ");
}

}  // namespace
}  // namespace vondrel
