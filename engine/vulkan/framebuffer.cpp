// Framebuffers.
#include "vulkan/framebuffer.hpp"

#include <vector>

#include "core/errors.hpp"
#include "core/utils.hpp"  // Required for: ToCPointer
#include "vulkan/enumerate.hpp"
#include "vulkan/instance.hpp"

namespace vondrel {

Framebuffer CreateFramebuffer(const Device& device, VkRenderPass renderpass, std::span<const ImageView> attachments,
                              Vec2U32 dimension) {
  Assert(device.vk != VK_NULL_HANDLE, {"framebuffer", 13, 3}, "device.vk.Valid");
  Assert(renderpass != VK_NULL_HANDLE, {"framebuffer", 14, 3}, "renderpass.Valid");
  // The handles are gathered into a local array that has to stay alive until vkCreateFramebuffer
  // reads it through pAttachments.
  std::vector<VkImageView> views;
  views.reserve(attachments.size());
  for (const ImageView& a : attachments) {
    Assert(a.vk != VK_NULL_HANDLE, {"framebuffer", 21, 5}, "a.vk.Valid");
    views.push_back(a.vk);
  }

  VkFramebufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
  info.renderPass = renderpass;
  info.attachmentCount = static_cast<uint32_t>(views.size());
  info.pAttachments = ToCPointer(views);
  info.width = dimension[0];
  info.height = dimension[1];
  // A single layer, with width and height taken from dimension. All attachments are expected to be
  // at least that size.
  info.layers = 1;

  Framebuffer framebuffer;
  // The device is stored before creation so that the Destroy on the failure path can reach it.
  framebuffer.device = device;
  framebuffer.dimension = dimension;
  VkResult result = vkCreateFramebuffer(device.vk, &info, nullptr, &framebuffer.vk);
  // Without a framebuffer the swapchain would hand out a null one to record into.
  if (result != VK_SUCCESS || DebugErrorPending()) {
    Destroy(framebuffer);
    RaisePendingDebugError("CreateFramebuffer");
    RaiseVulkanError("vkCreateFramebuffer", result);
  }
  return framebuffer;
}

// Clears the handle so a second call does nothing. The device copy is left as it is.
void Destroy(Framebuffer& framebuffer) {
  if (framebuffer.vk != VK_NULL_HANDLE) vkDestroyFramebuffer(framebuffer.device.vk, framebuffer.vk, nullptr);
  framebuffer.vk = VK_NULL_HANDLE;
}

}  // namespace vondrel
