// Framebuffers: the image views one render pass draws into, with their common size and one layer.
// The swapchain makes one per swapchain image; nothing else makes framebuffers.
#pragma once

#include <span>

#include "core/vector.hpp"
#include "core/vulkanapi.hpp"
#include "vulkan/device.hpp"
#include "vulkan/image.hpp"

namespace vondrel {

struct Framebuffer {
  Device device;
  VkFramebuffer vk = VK_NULL_HANDLE;
  Vec2U32 dimension{};  // width, height (pixels)
};

// Asserts "framebuffer(13, 3) `device.vk.Valid` ", "framebuffer(14, 3) `renderpass.Valid` " and, per
// attachment, "framebuffer(21, 5) `a.vk.Valid` ". The attachments are in the render pass's order.
Framebuffer CreateFramebuffer(const Device& device, VkRenderPass renderpass, std::span<const ImageView> attachments,
                              Vec2U32 dimension);

void Destroy(Framebuffer& framebuffer);

}  // namespace vondrel
