// Descriptors: what a pipeline's shaders read besides vertex data (one uniform buffer range, combined
// image samplers) and the Vulkan objects for it: set layouts, pools, sets, and the one write that
// points a set at its buffer and textures.
//
// A pipeline derives its layout from its shader configuration (pipeline.hpp); the renderer makes one
// pool per pipeline and scene and one set per frame in flight. Sets are not freed one by one: the pool
// frees them. Layouts live with their pipeline. Result codes are not examined. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/vulkanapi.hpp"
#include "vulkan/buffer.hpp"
#include "vulkan/device.hpp"
#include "vulkan/image.hpp"

namespace vondrel {

enum class DescriptorType : uint8_t { Uniform = 0, ImageSampler = 1 };

// "Uniform" or "ImageSampler".
std::string_view toString(DescriptorType type);

inline constexpr std::array<std::pair<DescriptorType, VkDescriptorType>, 2> DESCRIPTOR_TYPE_MAP = {{
    {DescriptorType::Uniform, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER},
    {DescriptorType::ImageSampler, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
}};

// One binding of a set, tagged by thetype: a Uniform carries a buffer range, an ImageSampler one image
// view and one sampler per array element. Reading a field of the other kind raises "FieldDefect".
class Descriptor {
 public:
  std::string name;    // the uniform block's name, or the sampler's name in the shader
  uint32_t count = 1;  // array elements
  std::vector<VkShaderStageFlagBits> stages;

  Descriptor() = default;  // an unnamed Uniform without buffer
  static Descriptor Uniform(std::string name, uint32_t count, std::vector<VkShaderStageFlagBits> stages, uint64_t size,
                            uint64_t offset = 0);
  static Descriptor ImageSampler(std::string name, uint32_t count, std::vector<VkShaderStageFlagBits> stages);

  DescriptorType thetype() const { return thetype_; }

  // Uniform only.
  const Buffer& buffer() const;
  Buffer& buffer();
  uint64_t offset() const;  // bytes
  uint64_t& offset();
  uint64_t size() const;  // bytes
  uint64_t& size();

  // ImageSampler only.
  const std::vector<ImageView>& imageviews() const;
  std::vector<ImageView>& imageviews();
  const std::vector<VulkanSampler>& samplers() const;
  std::vector<VulkanSampler>& samplers();

 private:
  void require(DescriptorType kind, std::string_view field) const;  // the FieldDefect of another kind

  DescriptorType thetype_ = DescriptorType::Uniform;
  Buffer buffer_;
  uint64_t offset_ = 0;
  uint64_t size_ = 0;
  std::vector<ImageView> imageviews_;
  std::vector<VulkanSampler> samplers_;
};

VkDescriptorType vkType(const Descriptor& descriptor);

struct DescriptorSetLayout {
  Device device;
  VkDescriptorSetLayout vk = VK_NULL_HANDLE;
  std::vector<Descriptor> descriptors;  // in binding order
};

struct DescriptorPool {
  Device device;
  VkDescriptorPool vk = VK_NULL_HANDLE;
  uint32_t maxSets = 0;
  std::vector<VkDescriptorPoolSize> poolSizes;  // (descriptor type, count) pairs
};

struct DescriptorSet {
  VkDescriptorSet vk = VK_NULL_HANDLE;
  DescriptorSetLayout layout;  // a copy, whose descriptors are filled in before writing
};

// One binding per descriptor: binding number = position, count, stages, no immutable samplers.
// Asserts "descriptor(46, 3) `device.vk.Valid` ".
DescriptorSetLayout CreateDescriptorSetLayout(const Device& device, std::vector<Descriptor> descriptors);

// A pool whose sets are freed only with the pool. Asserts "descriptor(74, 3) `device.vk.Valid` ".
DescriptorPool CreateDescriptorSetPool(const Device& device, std::vector<VkDescriptorPoolSize> poolSizes,
                                       uint32_t maxSets);

// n sets of the layout, each with a copy of it. Asserts the pool's and the layout's device and handle
// ("descriptor(103, 3) `pool.device.vk.Valid` " to "descriptor(106, 3) `layout.vk.Valid` ").
std::vector<DescriptorSet> AllocateDescriptorSet(const DescriptorPool& pool, const DescriptorSetLayout& layout,
                                                 uint32_t n);

// Points binding base + i at descriptor i's buffer range or textures, all in one vkUpdateDescriptorSets.
// A Uniform without a valid buffer fails "descriptor(138, 7) `descriptor.buffer.vk.Valid` "; an
// ImageSampler with fewer image views or samplers than its count raises "IndexDefect".
void WriteDescriptorSet(const DescriptorSet& descriptorSet, uint32_t bindingBase = 0);

// Destroys the pool, which frees its sets, and clears the handle.
void Destroy(DescriptorPool& pool);

// Destroys the layout and clears the handle; its pipeline does so at shutdown.
void Destroy(DescriptorSetLayout& layout);

}  // namespace vondrel
