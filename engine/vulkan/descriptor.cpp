// Descriptor set layouts, pools, sets and their write.
#include "vulkan/descriptor.hpp"

#include "core/errors.hpp"
#include "core/utils.hpp"  // Required for: ToCPointer
#include "vulkan/enumerate.hpp"
#include "vulkan/flagtext.hpp"
#include "vulkan/instance.hpp"

namespace vondrel {

namespace {

// The list index check: the engine's IndexDefect texts.
template <class T>
const T& element(const std::vector<T>& list, uint32_t i) {
  // Out-of-range indexes raise, with a separate message for an empty list; e.g. index 3 in a list
  // of 2 reports the range 0 to 1.
  if (i >= list.size()) {
    if (list.empty()) RaiseIndexEmpty();
    RaiseIndexError(i, 0, static_cast<int64_t>(list.size()) - 1);
  }
  return list[i];
}

}  // namespace

// >>descriptor

std::string_view toString(DescriptorType type) {
  // A two-way choice: anything that is not ImageSampler is named Uniform.
  return type == DescriptorType::ImageSampler ? "ImageSampler" : "Uniform";
}

// A uniform descriptor: its buffer is left default-constructed for the caller to set, and its
// image lists stay empty.
Descriptor Descriptor::Uniform(std::string name, uint32_t count, std::vector<VkShaderStageFlagBits> stages,
                               uint64_t size, uint64_t offset) {
  Descriptor d;
  d.name = std::move(name);
  d.count = count;
  d.stages = std::move(stages);
  d.thetype_ = DescriptorType::Uniform;
  d.size_ = size;
  d.offset_ = offset;
  return d;
}

// An image-sampler descriptor: size and offset keep their defaults, and before WriteDescriptorSet
// the caller must fill imageviews and samplers with at least count entries each.
Descriptor Descriptor::ImageSampler(std::string name, uint32_t count, std::vector<VkShaderStageFlagBits> stages) {
  Descriptor d;
  d.name = std::move(name);
  d.count = count;
  d.stages = std::move(stages);
  d.thetype_ = DescriptorType::ImageSampler;
  return d;
}

// Every accessor checks the tag first, so reading a uniform's field from an image-sampler
// descriptor, or the reverse, raises a field error naming the field and the actual type.
void Descriptor::require(DescriptorType kind, std::string_view field) const {
  if (thetype_ != kind) RaiseFieldError(field, "Descriptor", "thetype", toString(thetype_));
}

// The comma operator runs the check and then yields the member; the non-const overloads return
// references so the caller can fill the fields.
const Buffer& Descriptor::buffer() const { return require(DescriptorType::Uniform, "buffer"), buffer_; }
Buffer& Descriptor::buffer() { return require(DescriptorType::Uniform, "buffer"), buffer_; }
uint64_t Descriptor::offset() const { return require(DescriptorType::Uniform, "offset"), offset_; }
uint64_t& Descriptor::offset() { return require(DescriptorType::Uniform, "offset"), offset_; }
uint64_t Descriptor::size() const { return require(DescriptorType::Uniform, "size"), size_; }
uint64_t& Descriptor::size() { return require(DescriptorType::Uniform, "size"), size_; }

const std::vector<ImageView>& Descriptor::imageviews() const {
  return require(DescriptorType::ImageSampler, "imageviews"), imageviews_;
}
std::vector<ImageView>& Descriptor::imageviews() {
  return require(DescriptorType::ImageSampler, "imageviews"), imageviews_;
}
const std::vector<VulkanSampler>& Descriptor::samplers() const {
  return require(DescriptorType::ImageSampler, "samplers"), samplers_;
}
std::vector<VulkanSampler>& Descriptor::samplers() {
  return require(DescriptorType::ImageSampler, "samplers"), samplers_;
}

// A linear lookup in DESCRIPTOR_TYPE_MAP; a type without an entry raises a KeyError naming it.
VkDescriptorType vkType(const Descriptor& descriptor) {
  for (const auto& [type, vk] : DESCRIPTOR_TYPE_MAP)
    if (type == descriptor.thetype()) return vk;
  RaiseKeyError(toString(descriptor.thetype()));
}

// >>layouts, pools, sets

DescriptorSetLayout CreateDescriptorSetLayout(const Device& device, std::vector<Descriptor> descriptors) {
  Assert(device.vk != VK_NULL_HANDLE, {"descriptor", 46, 3}, "device.vk.Valid");
  // The layout keeps its descriptors, which WriteDescriptorSet reads later to build the writes.
  DescriptorSetLayout layout{device, VK_NULL_HANDLE, std::move(descriptors)};
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  bindings.reserve(layout.descriptors.size());
  for (size_t i = 0; i < layout.descriptors.size(); ++i) {
    const Descriptor& d = layout.descriptors[i];
    // Binding numbers are positions in the list, starting at 0; each binding's count and stage
    // mask come from its descriptor.
    bindings.push_back({static_cast<uint32_t>(i), vkType(d), d.count, FlagMask(d.stages), nullptr});
  }
  VkDescriptorSetLayoutCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  info.flags = 0;
  info.bindingCount = static_cast<uint32_t>(bindings.size());
  info.pBindings = ToCPointer(bindings);
  (void)vkCreateDescriptorSetLayout(device.vk, &info, nullptr, &layout.vk);
  RaisePendingDebugError("CreateDescriptorSetLayout");
  return layout;
}

DescriptorPool CreateDescriptorSetPool(const Device& device, std::vector<VkDescriptorPoolSize> poolSizes,
                                       uint32_t maxSets) {
  Assert(device.vk != VK_NULL_HANDLE, {"descriptor", 74, 3}, "device.vk.Valid");
  DescriptorPool pool{device, VK_NULL_HANDLE, maxSets, std::move(poolSizes)};
  VkDescriptorPoolCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  info.flags = 0;  // sets are freed with the pool only
  info.maxSets = maxSets;
  info.poolSizeCount = static_cast<uint32_t>(pool.poolSizes.size());
  info.pPoolSizes = ToCPointer(pool.poolSizes);
  (void)vkCreateDescriptorPool(device.vk, &info, nullptr, &pool.vk);
  RaisePendingDebugError("CreateDescriptorSetPool");
  return pool;
}

std::vector<DescriptorSet> AllocateDescriptorSet(const DescriptorPool& pool, const DescriptorSetLayout& layout,
                                                 uint32_t n) {
  Assert(pool.device.vk != VK_NULL_HANDLE, {"descriptor", 103, 3}, "pool.device.vk.Valid");
  Assert(pool.vk != VK_NULL_HANDLE, {"descriptor", 104, 3}, "pool.vk.Valid");
  Assert(layout.device.vk != VK_NULL_HANDLE, {"descriptor", 105, 3}, "layout.device.vk.Valid");
  Assert(layout.vk != VK_NULL_HANDLE, {"descriptor", 106, 3}, "layout.vk.Valid");
  // The same layout repeated n times, one for each set requested.
  std::vector<VkDescriptorSetLayout> layouts(n, layout.vk);
  std::vector<VkDescriptorSet> handles(n, VK_NULL_HANDLE);
  std::vector<DescriptorSet> sets;
  sets.reserve(n);
  // With n of 0 nothing is allocated and an empty list is returned.
  if (n > 0) {
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = pool.vk;
    info.descriptorSetCount = n;
    info.pSetLayouts = layouts.data();
    (void)vkAllocateDescriptorSets(pool.device.vk, &info, handles.data());
    RaisePendingDebugError("AllocateDescriptorSet");
  }
  // Each set carries a copy of its layout, descriptors included, so WriteDescriptorSet needs only
  // the set.
  for (VkDescriptorSet handle : handles) sets.push_back({handle, layout});
  return sets;
}

void WriteDescriptorSet(const DescriptorSet& descriptorSet, uint32_t bindingBase) {
  const DescriptorSetLayout& layout = descriptorSet.layout;
  Assert(layout.device.vk != VK_NULL_HANDLE, {"descriptor", 125, 3}, "descriptorSet.layout.device.vk.Valid");
  Assert(layout.vk != VK_NULL_HANDLE, {"descriptor", 126, 3}, "descriptorSet.layout.vk.Valid");
  Assert(descriptorSet.vk != VK_NULL_HANDLE, {"descriptor", 127, 3}, "descriptorSet.vk.Valid");

  // Every info a write points at must stay in place until the update: size both lists up front.
  size_t bufferCount = 0, imageCount = 0;
  // A uniform needs one buffer info, an image sampler one image info per element; e.g. a uniform
  // plus a sampler of count 3 gives 1 and 3.
  for (const Descriptor& d : layout.descriptors) {
    if (d.thetype() == DescriptorType::Uniform)
      ++bufferCount;
    else
      imageCount += d.count;
  }
  std::vector<VkDescriptorBufferInfo> bufferInfos;
  std::vector<VkDescriptorImageInfo> imageInfos;
  std::vector<VkWriteDescriptorSet> writes;
  // Reserving the exact totals means push_back never reallocates, so the pointers taken from
  // back() and imageInfos stay valid until vkUpdateDescriptorSets.
  bufferInfos.reserve(bufferCount);
  imageInfos.reserve(imageCount);
  writes.reserve(layout.descriptors.size());

  for (size_t i = 0; i < layout.descriptors.size(); ++i) {
    const Descriptor& d = layout.descriptors[i];
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = descriptorSet.vk;
    // bindingBase shifts every binding; e.g. base 2 with three descriptors writes bindings 2, 3
    // and 4.
    write.dstBinding = bindingBase + static_cast<uint32_t>(i);
    write.dstArrayElement = 0;
    write.descriptorCount = d.count;
    write.descriptorType = vkType(d);
    if (d.thetype() == DescriptorType::Uniform) {
      Assert(d.buffer().vk != VK_NULL_HANDLE, {"descriptor", 138, 7}, "descriptor.buffer.vk.Valid");
      bufferInfos.push_back({d.buffer().vk, d.offset(), d.size()});
      write.pBufferInfo = &bufferInfos.back();
    } else {
      // The index of this descriptor's first image info is kept so pImageInfo can point at the
      // start of its consecutive run.
      const size_t first = imageInfos.size();
      for (uint32_t k = 0; k < d.count; ++k) {
        // The k-th view is paired with the k-th sampler; a list shorter than count raises an index
        // error.
        const ImageView& view = element(d.imageviews(), k);
        Assert(view.vk != VK_NULL_HANDLE, {"descriptor", 156, 9}, "descriptor.imageviews[img_i].vk.Valid");
        const VulkanSampler& sampler = element(d.samplers(), k);
        Assert(sampler.vk != VK_NULL_HANDLE, {"descriptor", 157, 9}, "descriptor.samplers[img_i].vk.Valid");
        // The sampled images are described as being in SHADER_READ_ONLY_OPTIMAL layout.
        imageInfos.push_back({sampler.vk, view.vk, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
      }
      // With count 0 there is no run to point at, so the pointer is null instead of one past the
      // end.
      write.pImageInfo = d.count > 0 ? &imageInfos[first] : nullptr;
    }
    writes.push_back(write);
  }
  vkUpdateDescriptorSets(layout.device.vk, static_cast<uint32_t>(writes.size()),
                         ToCPointer(writes), 0, nullptr);
  RaisePendingDebugError("WriteDescriptorSet");
}

// This Destroy asserts a live handle, so a second call fails the assert; the pool's sets go with
// it.
void Destroy(DescriptorPool& pool) {
  Assert(pool.device.vk != VK_NULL_HANDLE, {"descriptor", 97, 3}, "pool.device.vk.Valid");
  Assert(pool.vk != VK_NULL_HANDLE, {"descriptor", 98, 3}, "pool.vk.Valid");
  vkDestroyDescriptorPool(pool.device.vk, pool.vk, nullptr);
  pool.vk = VK_NULL_HANDLE;
}

void Destroy(DescriptorSetLayout& layout) {
  // A null handle skips the driver call; the handle is cleared either way.
  if (layout.vk != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(layout.device.vk, layout.vk, nullptr);
  layout.vk = VK_NULL_HANDLE;
}

}  // namespace vondrel
