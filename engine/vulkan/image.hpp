// GPU images with device-local memory, image views, samplers, and the upload of a CPU texture (a grey
// or RGBA image with its sampler) into a sampled GPU texture that ends in shader-read-only layout.
//
// Each upload makes three single-use submissions (two layout transitions and the copy), each waiting
// for the queue: textures are uploaded at scene load, never per frame. No mipmaps, no array layers.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/imagetypes.hpp"
#include "core/vulkanapi.hpp"
#include "vulkan/buffer.hpp"
#include "vulkan/device.hpp"
#include "vulkan/memory.hpp"

namespace vondrel {

// A 2D image tagged by memoryAllocated: memory() exists only while it is true ("FieldDefect" naming
// memory, VulkanImage and memoryAllocated otherwise).
class VulkanImage : public MemorySlot<"VulkanImage"> {
 public:
  Device device;
  VkImage vk = VK_NULL_HANDLE;
  uint32_t width = 0, height = 0;  // pixels
  uint32_t depth = 0;              // bytes (channels) per pixel, 1 to 4
  VkFormat format = VK_FORMAT_UNDEFINED;
  std::vector<VkImageUsageFlagBits> usage;
};

struct ImageView {
  VkImageView vk = VK_NULL_HANDLE;
  VulkanImage image;  // a copy, through which the view reaches its device
};

struct VulkanSampler {
  Device device;
  VkSampler vk = VK_NULL_HANDLE;
};

struct VulkanTexture {
  VulkanImage image;
  ImageView imageView;
  VulkanSampler sampler;
};

// Bytes per pixel to the two formats tried for a texture: sRGB first, UNORM second.
struct DepthFormats {
  uint32_t depth;
  VkFormat first, second;
};
inline constexpr std::array<DepthFormats, 4> DEPTH_FORMAT_MAP = {{
    {1, VK_FORMAT_R8_SRGB, VK_FORMAT_R8_UNORM},
    {2, VK_FORMAT_R8G8_SRGB, VK_FORMAT_R8G8_UNORM},
    {3, VK_FORMAT_R8G8B8_SRGB, VK_FORMAT_R8G8B8_UNORM},
    {4, VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_R8G8B8A8_UNORM},
}};

// The formats whose texels the GPU takes as linear values: sRGB pixels are converted before upload.
inline constexpr std::array<VkFormat, 4> LINEAR_FORMATS = {VK_FORMAT_R8_UNORM, VK_FORMAT_R8G8_UNORM,
                                                           VK_FORMAT_R8G8B8_UNORM, VK_FORMAT_R8G8B8A8_UNORM};

bool IsLinearFormat(VkFormat format);

// >>test switches

struct TextureTestSwitches {
  bool readable = false;  // texture images also get VK_IMAGE_USAGE_TRANSFER_SRC_BIT, so tests can read them back
};
extern TextureTestSwitches textureTestSwitches;

// >>images, views, samplers, textures

// A 2D image, one mip level and layer, optimal tiling, undefined layout, with device-local memory.
// Asserts "image(155, 3) `width > 0` " and "image(156, 3) `height > 0` ".
VulkanImage CreateImage(const Device& device, uint32_t width, uint32_t height, uint32_t depth, VkFormat format,
                        VkSampleCountFlagBits samples, std::vector<VkImageUsageFlagBits> usage);

// A view of the colour aspect with identity component mapping. Asserts "image(315, 3) `image.vk.Valid` ".
ImageView CreateImageView(const VulkanImage& image, VkImageViewType viewType = VK_IMAGE_VIEW_TYPE_2D,
                          uint32_t baseMipLevel = 0, uint32_t levelCount = 1, uint32_t baseArrayLayer = 0,
                          uint32_t layerCount = 1);

VulkanSampler CreateSampler(const Device& device, const Sampler& sampler);

// The texture's image (grey: 1 byte per pixel, RGBA: 4) in shader-read-only layout, its view and its
// sampler. Asserts "image(350, 3) `device.vk.Valid` ".
VulkanTexture UploadTexture(const Device& device, const Queue& queue, const Texture& texture);

// Each destroys what exists and clears the handle; an image also frees its memory. A texture goes
// image, then view, then sampler.
void Destroy(ImageView& view);
void Destroy(VulkanImage& image);
void Destroy(VulkanSampler& sampler);
void Destroy(VulkanTexture& texture);

// >>steps of an upload

// The format chosen for a texture and the driver's limits for it; format stays undefined with zero
// limits when neither candidate is supported.
struct TextureFormat {
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkImageFormatProperties properties{};
};

// supported(format, properties) answers whether the device can sample the format (filling its limits).
// Tries the two formats of DEPTH_FORMAT_MAP for depth, sRGB first. A depth not in the map: "KeyError".
TextureFormat ChooseTextureFormat(uint32_t depth,
                                  const std::function<bool(VkFormat, VkImageFormatProperties&)>& supported);

// The barrier's access masks and stages of the two transitions there are; any other pair raises
// "Unsupported layout transition!" (kind "Exception").
struct LayoutTransition {
  VkAccessFlags srcAccess, dstAccess;
  VkPipelineStageFlagBits srcStage, dstStage;
};
LayoutTransition GetLayoutTransition(VkImageLayout oldLayout, VkImageLayout newLayout);

// Records the transition in a single-use command buffer and waits; the pair is checked first.
void transitionImageLayout(const VulkanImage& image, const Queue& queue, VkImageLayout oldLayout,
                           VkImageLayout newLayout);

// Copies the buffer's tightly packed pixels into the whole image, which is in transfer-destination layout.
void Copy(const Buffer& src, const VulkanImage& dst, const Queue& queue);

// A sampled image of the pixels in the first supported format of DEPTH_FORMAT_MAP for depth, converted
// to linear values when that format is linear. Asserts "image(186, 3) `\n0 < width` ",
// "image(187, 3) `\n0 < height` ", "image(188, 3) `\nnot (depth == 2)` ", then the device's limits.
VulkanImage createTextureImage(const Device& device, const Queue& queue, uint32_t width, uint32_t height,
                               uint32_t depth, const Image<GrayPixel>& image);
VulkanImage createTextureImage(const Device& device, const Queue& queue, uint32_t width, uint32_t height,
                               uint32_t depth, const Image<RGBAPixel>& image);

}  // namespace vondrel
