// GPU memory: heaps and types, the choice of a memory type, allocation, flushing and freeing.
#include "vulkan/memory.hpp"

#include <algorithm>
#include <utility>

#include "core/errors.hpp"
#include "vulkan/flagtext.hpp"
#include "vulkan/instance.hpp"

namespace vondrel {

// Read by ApplyMemoryTestSwitches on every call, so tests change it before memory types are
// chosen.
MemoryTestSwitches memoryTestSwitches;

namespace {

// Flag-to-name tables that toString hands to BitListText.
constexpr std::pair<VkMemoryPropertyFlagBits, const char*> PROPERTY_NAMES[] = {
    {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, "VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT"},
    {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, "VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT"},
    {VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, "VK_MEMORY_PROPERTY_HOST_COHERENT_BIT"},
    {VK_MEMORY_PROPERTY_HOST_CACHED_BIT, "VK_MEMORY_PROPERTY_HOST_CACHED_BIT"},
    {VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT, "VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT"},
    {VK_MEMORY_PROPERTY_PROTECTED_BIT, "VK_MEMORY_PROPERTY_PROTECTED_BIT"},
    {VK_MEMORY_PROPERTY_DEVICE_COHERENT_BIT_AMD, "VK_MEMORY_PROPERTY_DEVICE_COHERENT_BIT_AMD"},
    {VK_MEMORY_PROPERTY_DEVICE_UNCACHED_BIT_AMD, "VK_MEMORY_PROPERTY_DEVICE_UNCACHED_BIT_AMD"},
    {VK_MEMORY_PROPERTY_RDMA_CAPABLE_BIT_NV, "VK_MEMORY_PROPERTY_RDMA_CAPABLE_BIT_NV"},
};

constexpr std::pair<VkMemoryHeapFlagBits, const char*> HEAP_NAMES[] = {
    {VK_MEMORY_HEAP_DEVICE_LOCAL_BIT, "VK_MEMORY_HEAP_DEVICE_LOCAL_BIT"},
    {VK_MEMORY_HEAP_MULTI_INSTANCE_BIT, "VK_MEMORY_HEAP_MULTI_INSTANCE_BIT"},
};

// Splits a mask into its set bits, lowest first: 0b0110 gives {2, 4}, and 0 gives an empty list.
template <class Bit>
std::vector<Bit> singleBits(uint32_t mask) {
  std::vector<Bit> bits;
  for (uint32_t b = 0; b < 32; ++b)
    if (mask & (1u << b)) bits.push_back(static_cast<Bit>(1u << b));
  return bits;
}

// std::erase removes every copy of the flag from the list.
void dropFlag(MemoryType& type, VkMemoryPropertyFlagBits flag) { std::erase(type.flags, flag); }

}  // namespace

// >>test switches

std::vector<MemoryType> ApplyMemoryTestSwitches(std::vector<MemoryType> types, bool requireMappable) {
  for (MemoryType& type : types) {
    // Host visibility is hidden only when the caller does not need mapping, so a mappable request
    // can still be met.
    if (memoryTestSwitches.notMappable && !requireMappable) dropFlag(type, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    if (memoryTestSwitches.notCoherent) dropFlag(type, VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  }
  return types;
}

// >>pure logic

bool HasFlag(const MemoryType& type, VkMemoryPropertyFlagBits flag) {
  return std::find(type.flags.begin(), type.flags.end(), flag) != type.flags.end();
}

std::vector<VkMemoryPropertyFlagBits> MemoryPropertyBits(VkMemoryPropertyFlags mask) {
  return singleBits<VkMemoryPropertyFlagBits>(mask);
}

std::vector<VkMemoryHeapFlagBits> MemoryHeapBits(VkMemoryHeapFlags mask) {
  return singleBits<VkMemoryHeapFlagBits>(mask);
}

std::vector<MemoryType> AllowedMemoryTypes(std::span<const MemoryType> types, uint32_t typeBits) {
  std::vector<MemoryType> allowed;
  // Indexes of 32 and above cannot be named by the bitmask and are skipped. typeBits 0b101 keeps
  // types 0 and 2, sorted by index whatever the input order.
  for (const MemoryType& type : types)
    if (type.index < 32 && (typeBits & (1u << type.index))) allowed.push_back(type);
  std::sort(allowed.begin(), allowed.end(), [](const MemoryType& a, const MemoryType& b) { return a.index < b.index; });
  return allowed;
}

MemoryType SelectBestMemoryType(std::span<const MemoryType> types, bool requireMappable, bool preferVRAM,
                                bool preferAutoFlush) {
  Assert(!types.empty(), {"memory", 37, 3}, "types.len > 0");
  const MemoryType* result = nullptr;
  float best = 0.0f;
  for (const MemoryType& type : types) {
    bool hostVisible = HasFlag(type, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    if (requireMappable && !hostVisible) continue;
    // The first acceptable type is kept as the result even if no score beats the starting best of
    // 0.
    if (result == nullptr) result = &type;
    // Heap size counts in millions of bytes, then bonuses are added. A host-visible, coherent type
    // on a 256 000 000-byte heap, with mapping required and auto-flush preferred, scores 256 +
    // 1000 + 100 = 1356. Strict > keeps the earlier type on a tie.
    double score = static_cast<double>(type.heap.size) / 1000000.0;
    if (requireMappable && hostVisible) score += 1000;
    if (preferVRAM && HasFlag(type, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) score += 500;
    if (preferAutoFlush && HasFlag(type, VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)) score += 100;
    if (score > static_cast<double>(best)) {
      result = &type;
      best = static_cast<float>(score);
    }
  }
  // No host-visible type among the allowed ones: there is no first candidate to fall back to.
  if (result == nullptr) RaiseIndexEmpty();
  return *result;
}

MappedRange FlushRange(uint64_t offset, uint64_t size, uint64_t atomSize, uint64_t allocationSize) {
  // Clamped to 1 so a zero atom size cannot divide by zero.
  const uint64_t atom = std::max<uint64_t>(atomSize, 1);
  const uint64_t start = offset / atom * atom;
  // The end is rounded up to the atom but clipped to the allocation. Offset 100, size 50, atom 64,
  // allocation 1000 gives start 64, end 192, size 128.
  const uint64_t end = std::min(allocationSize, (offset + size + atom - 1) / atom * atom);
  return {start, end - start};
}

std::string toString(const MemoryType& type) {
  return Str("Memorytype ", BitListText(type.flags, PROPERTY_NAMES), " (heap size: ", type.heap.size,
             ", heap flags: ", BitListText(type.heap.flags, HEAP_NAMES), ")");
}

// >>driver

MemoryProperties GetMemoryProperties(const PhysicalDevice& physicalDevice) {
  Assert(physicalDevice.vk != VK_NULL_HANDLE, {"memory", 21, 3}, "physicalDevice.vk.Valid");
  VkPhysicalDeviceMemoryProperties raw{};
  vkGetPhysicalDeviceMemoryProperties(physicalDevice.vk, &raw);
  MemoryProperties properties;
  // Counts are clamped to the fixed arrays' capacity before indexing them.
  uint32_t heapCount = std::min<uint32_t>(raw.memoryHeapCount, VK_MAX_MEMORY_HEAPS);
  uint32_t typeCount = std::min<uint32_t>(raw.memoryTypeCount, VK_MAX_MEMORY_TYPES);
  for (uint32_t i = 0; i < heapCount; ++i)
    properties.heaps.push_back({raw.memoryHeaps[i].size, MemoryHeapBits(raw.memoryHeaps[i].flags), i});
  for (uint32_t i = 0; i < typeCount; ++i) {
    uint32_t heapIndex = raw.memoryTypes[i].heapIndex;
    MemoryType type;
    // A type whose heapIndex has no listed heap keeps a default heap.
    if (heapIndex < properties.heaps.size()) type.heap = properties.heaps[heapIndex];
    type.flags = MemoryPropertyBits(raw.memoryTypes[i].propertyFlags);
    type.index = i;
    properties.types.push_back(std::move(type));
  }
  return properties;
}

MemoryRequirements MakeMemoryRequirements(const Device& device, const VkMemoryRequirements& requirements) {
  MemoryRequirements result;
  result.size = requirements.size;
  result.alignment = requirements.alignment;
  // Queries the device's memory properties on each call and keeps only the types the resource's
  // memoryTypeBits allow.
  result.memoryTypes =
      AllowedMemoryTypes(GetMemoryProperties(device.physicalDevice).types, requirements.memoryTypeBits);
  return result;
}

DeviceMemory Allocate(const Device& device, uint64_t size, const MemoryType& memoryType) {
  Assert(device.vk != VK_NULL_HANDLE, {"memory", 69, 3}, "device.vk.Valid");
  Assert(size > 0, {"memory", 70, 3}, "size > 0");
  DeviceMemory memory;
  memory.device = device;
  memory.size = size;
  memory.memoryType = memoryType;
  // Derived once from the type's flags: mapping needs host visibility, and non-coherent memory
  // needs explicit flushes.
  memory.canMap = HasFlag(memoryType, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
  memory.needsFlushing = !HasFlag(memoryType, VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);

  VkMemoryAllocateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  info.allocationSize = size;
  info.memoryTypeIndex = memoryType.index;
  // Failures surface through the debug callback's recorded error, raised on the next line.
  vkAllocateMemory(device.vk, &info, nullptr, &memory.vk);
  RaisePendingDebugError("Allocate");
  // Mapped once and never unmapped: freeing the memory ends the mapping.
  if (memory.canMap) {
    vkMapMemory(device.vk, memory.vk, 0, size, 0, &memory.data);
    RaisePendingDebugError("Allocate");
  }
  return memory;
}

void Flush(const DeviceMemory& memory, uint64_t offset, uint64_t size) {
  Assert(memory.device.vk != VK_NULL_HANDLE, {"memory", 103, 3}, "memory.device.vk.Valid");
  Assert(memory.vk != VK_NULL_HANDLE, {"memory", 104, 3}, "memory.vk.Valid");
  // Only non-coherent memory may be flushed. FlushRange gives an atom-aligned range for the offset
  // and size.
  Assert(memory.needsFlushing, {"memory", 105, 3}, "memory.needsFlushing");
  VkMappedMemoryRange range{};
  range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
  range.memory = memory.vk;
  range.offset = offset;
  range.size = size;
  vkFlushMappedMemoryRanges(memory.device.vk, 1, &range);
  RaisePendingDebugError("Flush");
}

void Free(DeviceMemory& memory) {
  // A null handle means nothing to free, so Free on freed memory returns at once.
  if (memory.vk == VK_NULL_HANDLE) return;
  Assert(memory.device.vk != VK_NULL_HANDLE, {"memory", 117, 3}, "memory.device.vk.Valid");
  vkFreeMemory(memory.device.vk, memory.vk, nullptr);
  memory.vk = VK_NULL_HANDLE;
  // Cleared because freeing the memory ends the mapping that Allocate made.
  memory.data = nullptr;
  RaisePendingDebugError("Free");
}

}  // namespace vondrel
