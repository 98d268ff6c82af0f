// The one render pass of the renderer: a single subpass with a colour attachment that is cleared at
// the start of every frame, resolved into the swapchain image when multisampled, and no depth buffer;
// one graphics pipeline per material type; and the two calls that open and close a frame's recording.
//
// The attachment layout is a pure function of the colour format and the sample count. The program
// makes the render pass once and destroys it at shutdown.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/vector.hpp"
#include "core/vulkanapi.hpp"
#include "material.hpp"
#include "vulkan/device.hpp"
#include "vulkan/framebuffer.hpp"
#include "vulkan/pipeline.hpp"
#include "vulkan/shader.hpp"

namespace vondrel {

struct RenderPass {
  VkRenderPass vk = VK_NULL_HANDLE;
  Device device;
  // One per shader pair given at creation, in that order: the drawing order of the material types.
  std::vector<std::pair<MaterialType, Pipeline>> shaderPipelines;
  Vec4f clearColor{};  // r, g, b, a
};

// What vkCreateRenderPass receives, apart from the pointers between the parts.
struct RenderPassLayout {
  std::vector<VkAttachmentDescription> attachments;  // colour; then its resolve target when multisampled
  VkAttachmentReference colorReference{};
  std::optional<VkAttachmentReference> resolveReference;  // only when multisampled
  VkSubpassDependency dependency{};
};

RenderPassLayout DescribeRenderPass(VkFormat colorFormat, VkSampleCountFlagBits samples);

using ShaderPair = std::pair<MaterialType, ShaderConfiguration>;

// Asserts "renderpass(24, 3) `device.vk.Valid` ", checks each material type against its shader
// (AssertCanRender) and that each shader has exactly one output ("renderpass(101, 5)
// `shaderconfig.outputs.len == 1` "), then creates the render pass for the surface's
// B8G8R8A8_SRGB format (a surface without it raises "Surface format not supported: VK_FORMAT_B8G8R8A8_SRGB")
// and one pipeline per pair on subpass 0. The checks come before anything is made; a pipeline that
// cannot be made takes the render pass and the pipelines made before it along.
RenderPass CreateRenderPass(const Device& device, std::span<const ShaderPair> shaders, Vec4f clearColor,
                            bool backFaceCulling, VkSampleCountFlagBits samples);

// Resets and begins the command buffer (one-time submission when asked), begins the render pass on the
// framebuffer with the clear colour, and sets viewport and scissor to the whole framebuffer. Asserts
// "renderpass(106, 3) `commandBuffer.Valid` ", "renderpass(107, 3) `renderpass.vk.Valid` " and
// "renderpass(108, 3) `framebuffer.vk.Valid` ".
void BeginRenderCommands(VkCommandBuffer commandBuffer, const RenderPass& renderpass, const Framebuffer& framebuffer,
                         bool oneTimeSubmit);

// Ends the render pass, then the recording.
void EndRenderCommands(VkCommandBuffer commandBuffer);

// Destroys the pipelines and the render pass.
void Destroy(RenderPass& renderpass);

}  // namespace vondrel
