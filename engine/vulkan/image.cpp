// GPU images, views, samplers and texture uploads.
#include "vulkan/image.hpp"

#include <algorithm>
#include <utility>

#include "core/errors.hpp"
#include "core/log.hpp"
#include "vulkan/commandbuffer.hpp"
#include "vulkan/flagtext.hpp"
#include "vulkan/instance.hpp"

namespace vondrel {

// A global switch set read at texture creation: with readable set, texture images also get
// TRANSFER_SRC usage, so their contents can be copied back out.
TextureTestSwitches textureTestSwitches;

namespace {

// Usage is kept as a list of separate bits, so membership is a linear search of that list, not a
// mask test.
bool hasUsage(const VulkanImage& image, VkImageUsageFlagBits bit) {
  return std::find(image.usage.begin(), image.usage.end(), bit) != image.usage.end();
}

bool hasUsage(const Buffer& buffer, VkBufferUsageFlagBits bit) {
  return std::find(buffer.usage.begin(), buffer.usage.end(), bit) != buffer.usage.end();
}

// The image must not have memory yet. Requirements are read for its handle, the candidate types
// pass through the test switches, one type is chosen, and exactly needs.size bytes are allocated
// and bound at offset 0. setMemory runs before RaisePendingDebugError, so if that raises, the
// caller's cleanup still finds the memory and frees it.
void allocateMemory(VulkanImage& image) {
  Assert(!image.memoryAllocated(), {"image", 66, 3}, "image.memoryAllocated == false");
  VkMemoryRequirements raw{};
  vkGetImageMemoryRequirements(image.device.vk, image.vk, &raw);
  MemoryRequirements needs = MakeMemoryRequirements(image.device, raw);
  needs.memoryTypes = ApplyMemoryTestSwitches(std::move(needs.memoryTypes), false);
  MemoryType type = SelectBestMemoryType(needs.memoryTypes, false, true, false);
  if (LogEnabled(LogLevel::lvlDebug))
    LogDebug("Allocating memory for image: ", image.width, "x", image.height, "x", image.depth, ", ", needs.size,
             " bytes of type ", toString(type));
  DeviceMemory memory = Allocate(image.device, needs.size, type);
  vkBindImageMemory(image.device.vk, image.vk, memory.vk, 0);
  image.setMemory(std::move(memory));
  RaisePendingDebugError("CreateImage");
}

// Asks the driver whether the physical device can make a sampled texture image of the format.
bool formatSupported(const Device& device, VkImageUsageFlags usage, VkFormat format,
                     VkImageFormatProperties& properties) {
  // 2D, optimal tiling and no flags, as CreateImage uses, so the limits returned apply to the
  // image about to be made. properties is written only on VK_SUCCESS. A format the device lacks
  // returns false and leaves properties untouched.
  VkPhysicalDeviceImageFormatInfo2 info{};
  info.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_IMAGE_FORMAT_INFO_2;
  info.format = format;
  info.type = VK_IMAGE_TYPE_2D;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = usage;
  info.flags = 0;
  VkImageFormatProperties2 result{};
  result.sType = VK_STRUCTURE_TYPE_IMAGE_FORMAT_PROPERTIES_2;
  VkResult code = vkGetPhysicalDeviceImageFormatProperties2(device.physicalDevice.vk, &info, &result);
  if (code != VK_SUCCESS) return false;
  properties = result.imageFormatProperties;
  return true;
}

// One instance for each pixel kind; they differ in nothing else.
template <class Pixel>
VulkanImage createTextureImageOf(const Device& device, const Queue& queue, uint32_t width, uint32_t height,
                                 uint32_t depth, const Image<Pixel>& image) {
  Assert(device.vk != VK_NULL_HANDLE, {"image", 185, 3}, "device.vk.Valid");
  Assert(0 < width, {"image", 186, 3}, "\n0 < width");
  Assert(0 < height, {"image", 187, 3}, "\n0 < height");
  // depth is the byte width of a source pixel row element: UploadTexture passes 1 for gray and 4
  // for color. It sizes the staging copy; it is not a third image dimension.
  Assert(!(depth == 2), {"image", 188, 3}, "\nnot (depth == 2)");

  // TRANSFER_DST lets the staging copy write the image, and SAMPLED lets shaders read it. The mask
  // is built once, so the format query checks exactly the usage the image is created with.
  std::vector<VkImageUsageFlagBits> usage = {VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_IMAGE_USAGE_SAMPLED_BIT};
  if (textureTestSwitches.readable) usage.push_back(VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
  VkImageUsageFlags mask = FlagMask(usage);
  TextureFormat chosen = ChooseTextureFormat(depth, [&](VkFormat format, VkImageFormatProperties& properties) {
    return formatSupported(device, mask, format, properties);
  });
  // Pixels are converted by AsLinear only when the chosen format is one of LINEAR_FORMATS. A null
  // image stays null.
  Image<Pixel> pixels = image && IsLinearFormat(chosen.format) ? AsLinear(image) : image;

  // In 64 bits: a product that wrapped around in 32 would pass the size limit and under-fill the image.
  uint64_t size = uint64_t{width} * height * depth;
  const VkImageFormatProperties& limits = chosen.properties;
  // For a 2 by 3 color texture, size is 2 * 3 * 4 = 24 bytes. That must fit in maxResourceSize,
  // and 2 and 3 must fit in the maximum extent of the chosen format.
  Assert(size <= limits.maxResourceSize, {"image", 226, 3},
         "size <= uint64(formatProperties.imageFormatProperties.maxResourceSize)");
  Assert(width <= uint64_t{limits.maxExtent.width}, {"image", 227, 3},
         "width <= uint64(formatProperties.imageFormatProperties.maxExtent.width)");
  Assert(height <= uint64_t{limits.maxExtent.height}, {"image", 228, 3},
         "height <= uint64(formatProperties.imageFormatProperties.maxExtent.height)");
  // The staging copy reads size bytes from the pixels: never more than they hold.
  uint64_t pixelBytes = pixels ? pixels->imagedata.size() * sizeof(Pixel) : 0;
  // For the same texture, imagedata.size() * sizeof(Pixel) must be 24. A null image gives 0, while
  // the width assertion makes size at least 1, so a null image stops here, before pixels-> is read
  // below.
  Assert(pixelBytes == size, {"image", 229, 3}, "pixels.imagedata.len * sizeof(Pixel) == size");

  VulkanImage result = CreateImage(device, width, height, depth, chosen.format, VK_SAMPLE_COUNT_1_BIT, usage);
  Buffer staging;
  // The order matters: the image goes from UNDEFINED to TRANSFER_DST_OPTIMAL before Copy, which
  // writes in that layout, and only then to SHADER_READ_ONLY_OPTIMAL for sampling.
  try {
    transitionImageLayout(result, queue, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    staging = CreateBuffer(device, size, {VK_BUFFER_USAGE_TRANSFER_SRC_BIT}, true, false, true);
    SetData(staging, queue, pixels->imagedata.data(), size);
    Copy(staging, result, queue);
    transitionImageLayout(result, queue, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  } catch (...) {
    Destroy(staging);
    Destroy(result);
    throw;
  }
  // The staging buffer is released on success too. The image returned is in
  // SHADER_READ_ONLY_OPTIMAL.
  Destroy(staging);
  return result;
}

}  // namespace

// Linear search of the LINEAR_FORMATS table. A format not in it counts as not linear.
bool IsLinearFormat(VkFormat format) {
  return std::find(LINEAR_FORMATS.begin(), LINEAR_FORMATS.end(), format) != LINEAR_FORMATS.end();
}

// >>images, views, samplers, textures

VulkanImage CreateImage(const Device& device, uint32_t width, uint32_t height, uint32_t depth, VkFormat format,
                        VkSampleCountFlagBits samples, std::vector<VkImageUsageFlagBits> usage) {
  // depth is stored on the record, but the Vulkan image is 2D with extent depth 1, one mip level
  // and one layer, whatever depth is.
  Assert(device.vk != VK_NULL_HANDLE, {"image", 154, 3}, "device.vk.Valid");
  Assert(width > 0, {"image", 155, 3}, "width > 0");
  Assert(height > 0, {"image", 156, 3}, "height > 0");
  VulkanImage image;
  image.device = device;
  image.width = width;
  image.height = height;
  image.depth = depth;
  image.format = format;
  image.usage = std::move(usage);

  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = format;
  info.extent = {width, height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = samples;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = FlagMask(image.usage);
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  // If creation, a debug error or memory allocation raises, Destroy releases whatever part exists,
  // because it checks the handle and the memory separately.
  try {
    vkCreateImage(device.vk, &info, nullptr, &image.vk);
    RaisePendingDebugError("CreateImage");
    allocateMemory(image);
  } catch (...) {
    Destroy(image);
    throw;
  }
  return image;
}

// Color aspect and identity swizzle, in the image's own format. The view keeps a copy of the image
// record, which Destroy(ImageView) uses to reach the device.
ImageView CreateImageView(const VulkanImage& image, VkImageViewType viewType, uint32_t baseMipLevel,
                          uint32_t levelCount, uint32_t baseArrayLayer, uint32_t layerCount) {
  Assert(image.device.vk != VK_NULL_HANDLE, {"image", 314, 3}, "image.device.vk.Valid");
  Assert(image.vk != VK_NULL_HANDLE, {"image", 315, 3}, "image.vk.Valid");
  ImageView view;
  view.image = image;
  VkImageViewCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  info.image = image.vk;
  info.viewType = viewType;
  info.format = image.format;
  info.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                     VK_COMPONENT_SWIZZLE_IDENTITY};
  info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, baseMipLevel, levelCount, baseArrayLayer, layerCount};
  vkCreateImageView(image.device.vk, &info, nullptr, &view.vk);
  RaisePendingDebugError("CreateImageView");
  return view;
}

// Filters and wrap modes are cast straight to Vulkan enums, so Sampler's values have to equal
// Vulkan's. The W axis always repeats, and maxLod 0 limits sampling to the base level.
VulkanSampler CreateSampler(const Device& device, const Sampler& sampler) {
  Assert(device.vk != VK_NULL_HANDLE, {"image", 330, 3}, "device.vk.Valid");
  VulkanSampler result;
  result.device = device;
  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.magFilter = static_cast<VkFilter>(sampler.magnification);
  info.minFilter = static_cast<VkFilter>(sampler.minification);
  info.addressModeU = static_cast<VkSamplerAddressMode>(sampler.wrapModeS);
  info.addressModeV = static_cast<VkSamplerAddressMode>(sampler.wrapModeT);
  info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
  info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
  info.mipLodBias = 0.0f;
  // The device is created with every feature off, so this stays off; the limit is filled all the same.
  info.anisotropyEnable = device.enabledFeatures.samplerAnisotropy;
  info.maxAnisotropy = device.physicalDevice.properties.limits.maxSamplerAnisotropy;
  info.compareEnable = VK_FALSE;
  info.compareOp = VK_COMPARE_OP_ALWAYS;
  info.minLod = 0.0f;
  info.maxLod = 0.0f;
  info.borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK;
  info.unnormalizedCoordinates = VK_FALSE;
  vkCreateSampler(device.vk, &info, nullptr, &result.vk);
  RaisePendingDebugError("CreateSampler");
  return result;
}

// The image is uploaded first, then a view and a sampler are made. If either of those raises,
// Destroy(VulkanTexture) releases the image and whatever else was already made.
VulkanTexture UploadTexture(const Device& device, const Queue& queue, const Texture& texture) {
  Assert(device.vk != VK_NULL_HANDLE, {"image", 350, 3}, "device.vk.Valid");
  VulkanTexture result;
  // A texture without an image counts as an empty one: it fails the size assertions.
  if (texture.isGrayscale()) {
    const Image<GrayPixel>& image = texture.grayImage();
    result.image = createTextureImage(device, queue, image ? image->width : 0, image ? image->height : 0, 1, image);
  } else {
    const Image<RGBAPixel>& image = texture.colorImage();
    result.image = createTextureImage(device, queue, image ? image->width : 0, image ? image->height : 0, 4, image);
  }
  try {
    result.imageView = CreateImageView(result.image);
    result.sampler = CreateSampler(device, texture.sampler);
  } catch (...) {
    Destroy(result);
    throw;
  }
  return result;
}

// A null view returns before the device assertion, so destroying a view that was never made does
// not assert.
void Destroy(ImageView& view) {
  if (view.vk == VK_NULL_HANDLE) return;
  Assert(view.image.device.vk != VK_NULL_HANDLE, {"image", 370, 3}, "view.image.device.vk.Valid");
  vkDestroyImageView(view.image.device.vk, view.vk, nullptr);
  view.vk = VK_NULL_HANDLE;
  RaisePendingDebugError("Destroy");
}

// The handle and the memory are released independently, so an image left half made by CreateImage
// is cleaned up. The memory is freed only after the image bound to it is destroyed.
void Destroy(VulkanImage& image) {
  if (image.vk != VK_NULL_HANDLE) {
    Assert(image.device.vk != VK_NULL_HANDLE, {"image", 377, 3}, "image.device.vk.Valid");
    vkDestroyImage(image.device.vk, image.vk, nullptr);
    image.vk = VK_NULL_HANDLE;
  }
  if (image.memoryAllocated()) {
    Free(image.memory());
    image.clearMemory();
  }
  RaisePendingDebugError("Destroy");
}

void Destroy(VulkanSampler& sampler) {
  if (sampler.vk == VK_NULL_HANDLE) return;
  Assert(sampler.device.vk != VK_NULL_HANDLE, {"image", 390, 3}, "sampler.device.vk.Valid");
  vkDestroySampler(sampler.device.vk, sampler.vk, nullptr);
  sampler.vk = VK_NULL_HANDLE;
  RaisePendingDebugError("Destroy");
}

// Each Destroy checks its own handle, so a texture whose view or sampler was never made can still
// be destroyed.
void Destroy(VulkanTexture& texture) {
  Destroy(texture.image);
  Destroy(texture.imageView);
  Destroy(texture.sampler);
}

// >>steps of an upload

TextureFormat ChooseTextureFormat(uint32_t depth,
                                  const std::function<bool(VkFormat, VkImageFormatProperties&)>& supported) {
  // Looks up the two candidate formats for this depth; an unknown depth raises KeyError with the
  // depth as text. The first candidate the callback accepts is returned with its properties, and
  // if neither is accepted a default TextureFormat is returned.
  auto entry = std::find_if(DEPTH_FORMAT_MAP.begin(), DEPTH_FORMAT_MAP.end(),
                            [&](const DepthFormats& e) { return e.depth == depth; });
  if (entry == DEPTH_FORMAT_MAP.end()) RaiseKeyError(std::to_string(depth));
  for (VkFormat format : {entry->first, entry->second}) {
    TextureFormat chosen;
    if (supported(format, chosen.properties)) {
      chosen.format = format;
      return chosen;
    }
  }
  return TextureFormat{};
}

// Only the two transitions of a texture upload are known, each with its access and stage masks;
// any other pair raises.
LayoutTransition GetLayoutTransition(VkImageLayout oldLayout, VkImageLayout newLayout) {
  if (oldLayout == VK_IMAGE_LAYOUT_UNDEFINED && newLayout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL)
    return {0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
  if (oldLayout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL && newLayout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
    return {VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
  RaiseException("Unsupported layout transition!");
}

void transitionImageLayout(const VulkanImage& image, const Queue& queue, VkImageLayout oldLayout,
                           VkImageLayout newLayout) {
  // The transition is looked up first, so an unsupported pair raises before any command buffer is
  // made.
  LayoutTransition transition = GetLayoutTransition(oldLayout, newLayout);
  VkImageMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  barrier.oldLayout = oldLayout;
  barrier.newLayout = newLayout;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image.vk;
  // One mip level and one layer, matching what CreateImage creates.
  barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  barrier.srcAccessMask = transition.srcAccess;
  barrier.dstAccessMask = transition.dstAccess;
  const VkPipelineStageFlagBits srcStages[] = {transition.srcStage};
  const VkPipelineStageFlagBits dstStages[] = {transition.dstStage};
  WithSingleUseCommandBuffer(image.device, queue, [&](VkCommandBuffer commandBuffer) {
    PipelineBarrier(commandBuffer, srcStages, dstStages, {}, {}, std::span<const VkImageMemoryBarrier>(&barrier, 1));
  });
}

// The device and usage checks all run before anything is recorded. dst must already be in
// TRANSFER_DST_OPTIMAL, the layout named in the copy.
void Copy(const Buffer& src, const VulkanImage& dst, const Queue& queue) {
  Assert(src.device.vk != VK_NULL_HANDLE, {"image", 125, 3}, "src.device.vk.Valid");
  Assert(dst.device.vk != VK_NULL_HANDLE, {"image", 126, 3}, "dst.device.vk.Valid");
  Assert(src.device.vk == dst.device.vk, {"image", 127, 3}, "src.device == dst.device");
  Assert(hasUsage(src, VK_BUFFER_USAGE_TRANSFER_SRC_BIT), {"image", 128, 3},
         "VK_BUFFER_USAGE_TRANSFER_SRC_BIT in src.usage");
  Assert(hasUsage(dst, VK_IMAGE_USAGE_TRANSFER_DST_BIT), {"image", 129, 3},
         "VK_IMAGE_USAGE_TRANSFER_DST_BIT in dst.usage");
  WithSingleUseCommandBuffer(src.device, queue, [&](VkCommandBuffer commandBuffer) {
    VkBufferImageCopy region{};
    region.bufferOffset = 0;
    // A row length and image height of 0 mean the buffer is read as tightly packed rows of the
    // image's extent, starting at byte 0.
    region.bufferRowLength = 0;  // tightly packed
    region.bufferImageHeight = 0;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {0, 0, 0};
    region.imageExtent = {dst.width, dst.height, 1};
    vkCmdCopyBufferToImage(commandBuffer, src.vk, dst.vk, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  });
}

// Both overloads forward to the one template and differ only in pixel type; UploadTexture picks
// one by whether the texture is grayscale.
VulkanImage createTextureImage(const Device& device, const Queue& queue, uint32_t width, uint32_t height,
                               uint32_t depth, const Image<GrayPixel>& image) {
  return createTextureImageOf(device, queue, width, height, depth, image);
}

VulkanImage createTextureImage(const Device& device, const Queue& queue, uint32_t width, uint32_t height,
                               uint32_t depth, const Image<RGBAPixel>& image) {
  return createTextureImageOf(device, queue, width, height, depth, image);
}

}  // namespace vondrel
