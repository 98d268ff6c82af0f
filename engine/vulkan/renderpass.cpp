// The render pass and the frame's recording around it. Results of the recording calls are not
// examined: they report nothing a correct caller can get wrong.
#include "vulkan/renderpass.hpp"

#include "core/errors.hpp"
#include "vulkan/instance.hpp"
#include "vulkan/physicaldevice.hpp"

namespace vondrel {

// Builds the attachments, references and dependency of the one subpass. With samples 4 there are
// two attachments: the 4-sample colour target at index 0, referenced by colorReference, and its
// single-sample resolve target at index 1. With VK_SAMPLE_COUNT_1_BIT there is only the colour
// target, which is then the swapchain image itself.
RenderPassLayout DescribeRenderPass(VkFormat colorFormat, VkSampleCountFlagBits samples) {
  const bool multisampled = samples != VK_SAMPLE_COUNT_1_BIT;
  RenderPassLayout layout;

  VkAttachmentDescription color{};
  color.format = colorFormat;
  color.samples = samples;
  color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  color.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  color.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  color.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  // Only the attachment that reaches the screen ends in PRESENT_SRC_KHR. The multisampled target
  // stays a colour attachment, because the resolve target is what gets presented.
  color.finalLayout = multisampled ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
  layout.attachments.push_back(color);
  layout.colorReference = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};

  if (multisampled) {
    VkAttachmentDescription resolve{};
    resolve.format = colorFormat;
    resolve.samples = VK_SAMPLE_COUNT_1_BIT;
    // The resolve overwrites every pixel of this target, so its old content is neither loaded nor
    // cleared, and it needs no clear value.
    resolve.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    resolve.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    resolve.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    resolve.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    resolve.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    resolve.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    layout.attachments.push_back(resolve);
    layout.resolveReference = VkAttachmentReference{1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  }

  // Makes the subpass's colour writes wait for earlier work at the colour output stage. Swap makes
  // its submission wait on the image-available semaphore at that same stage, so the transition out
  // of UNDEFINED happens only after the image is acquired.
  VkSubpassDependency& dependency = layout.dependency;
  dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
  dependency.dstSubpass = 0;
  dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
  dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
  dependency.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
  dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
  dependency.dependencyFlags = 0;
  return layout;
}

RenderPass CreateRenderPass(const Device& device, std::span<const ShaderPair> shaders, Vec4f clearColor,
                            bool backFaceCulling, VkSampleCountFlagBits samples) {
  Assert(device.vk != VK_NULL_HANDLE, {"renderpass", 24, 3}, "device.vk.Valid");
  for (const auto& [materialType, shaderconfig] : shaders) AssertCanRender(shaderconfig, materialType);
  // Checked before anything is made, so that a shader without its one output leaks nothing.
  for (const auto& [materialType, shaderconfig] : shaders)
    Assert(shaderconfig.outputs.size() == 1, {"renderpass", 101, 5}, "shaderconfig.outputs.len == 1");

  std::vector<VkSurfaceFormatKHR> formats = GetSurfaceFormats(device.physicalDevice);
  VkFormat format = FilterSurfaceFormat(formats, VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR).format;
  // The swapchain's images take the same format; without it nothing could be presented.
  if (format == VK_FORMAT_UNDEFINED) RaiseNoSurfaceFormat("VK_FORMAT_B8G8R8A8_SRGB");

  // The subpass and the create info point into layout, which must stay in scope until
  // vkCreateRenderPass returns.
  RenderPassLayout layout = DescribeRenderPass(format, samples);
  VkSubpassDescription subpass{};
  subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  subpass.colorAttachmentCount = 1;
  subpass.pColorAttachments = &layout.colorReference;
  // Null when single-sampled; otherwise the resolve target of colour attachment 0.
  subpass.pResolveAttachments = layout.resolveReference ? &*layout.resolveReference : nullptr;

  VkRenderPassCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
  info.attachmentCount = static_cast<uint32_t>(layout.attachments.size());
  info.pAttachments = layout.attachments.data();
  info.subpassCount = 1;
  info.pSubpasses = &subpass;
  info.dependencyCount = 1;
  info.pDependencies = &layout.dependency;

  RenderPass renderpass;
  renderpass.device = device;
  renderpass.clearColor = clearColor;
  // Everything made from here on lives in renderpass. If anything raises, the catch's Destroy
  // removes the render pass and each pipeline already emplaced, and a handle that was never set
  // stays null and is skipped.
  try {
    (void)vkCreateRenderPass(device.vk, &info, nullptr, &renderpass.vk);
    RaisePendingDebugError("CreateRenderPass");
    for (const auto& [materialType, shaderconfig] : shaders) {
      // Each pipeline is made for subpass 0, the only one, with the same sample count as the
      // colour attachment.
      Pipeline pipeline = CreatePipeline(device, renderpass.vk, shaderconfig, 0, backFaceCulling, samples);
      renderpass.shaderPipelines.emplace_back(materialType, std::move(pipeline));
    }
  } catch (...) {
    Destroy(renderpass);
    throw;
  }
  return renderpass;
}

void BeginRenderCommands(VkCommandBuffer commandBuffer, const RenderPass& renderpass, const Framebuffer& framebuffer,
                         bool oneTimeSubmit) {
  Assert(commandBuffer != VK_NULL_HANDLE, {"renderpass", 106, 3}, "commandBuffer.Valid");
  Assert(renderpass.vk != VK_NULL_HANDLE, {"renderpass", 107, 3}, "renderpass.vk.Valid");
  Assert(framebuffer.vk != VK_NULL_HANDLE, {"renderpass", 108, 3}, "framebuffer.vk.Valid");
  const uint32_t w = framebuffer.dimension.x();
  const uint32_t h = framebuffer.dimension.y();

  (void)vkResetCommandBuffer(commandBuffer, 0);
  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  // One-time submission suits a buffer that is recorded anew before each submission.
  begin.flags = oneTimeSubmit ? VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT : 0;
  begin.pInheritanceInfo = nullptr;
  (void)vkBeginCommandBuffer(commandBuffer, &begin);

  VkClearValue clear{};
  // Copies r, g, b, a into the single clear value. One is enough because only attachment 0 is
  // loaded with CLEAR.
  for (int i = 0; i < 4; ++i) clear.color.float32[i] = renderpass.clearColor[i];
  VkRenderPassBeginInfo pass{};
  pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
  pass.renderPass = renderpass.vk;
  pass.framebuffer = framebuffer.vk;
  pass.renderArea = {{0, 0}, {w, h}};
  pass.clearValueCount = 1;
  pass.pClearValues = &clear;
  vkCmdBeginRenderPass(commandBuffer, &pass, VK_SUBPASS_CONTENTS_INLINE);

  // The pipelines take viewport and scissor as dynamic state, so both are set on every recording,
  // after the pass begins and before any draw. A 1280x720 framebuffer gives a viewport of 0, 0,
  // 1280, 720 with depth 0 to 1.
  VkViewport viewport{0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f, 1.0f};
  vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
  VkRect2D scissor{{0, 0}, {w, h}};
  vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
}

void EndRenderCommands(VkCommandBuffer commandBuffer) {
  // The render pass must end before the recording can.
  vkCmdEndRenderPass(commandBuffer);
  (void)vkEndCommandBuffer(commandBuffer);
}

void Destroy(RenderPass& renderpass) {
  // Pipelines go before the render pass they were made for. Clearing the list and the handle makes
  // a second call destroy nothing.
  for (auto& [materialType, pipeline] : renderpass.shaderPipelines) Destroy(pipeline);
  renderpass.shaderPipelines.clear();
  if (renderpass.vk != VK_NULL_HANDLE) vkDestroyRenderPass(renderpass.device.vk, renderpass.vk, nullptr);
  renderpass.vk = VK_NULL_HANDLE;
}

}  // namespace vondrel
