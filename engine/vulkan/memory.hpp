// GPU memory: the device's heaps and memory types, the choice of a type for a buffer or image by three
// wishes, and allocations (mapped once for their whole life when the CPU can see them).
//
// The choice is a pure function over plain MemoryType values, so it is tested on synthetic devices.
// Result codes of allocation and mapping are not examined: an allocation that failed surfaces later
// through its null handle. Main thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/vulkanapi.hpp"
#include "vulkan/device.hpp"
#include "vulkan/physicaldevice.hpp"

namespace vondrel {

struct MemoryHeap {
  uint64_t size = 0;  // bytes
  std::vector<VkMemoryHeapFlagBits> flags;
  uint32_t index = 0;
};

struct MemoryType {
  MemoryHeap heap;
  std::vector<VkMemoryPropertyFlagBits> flags;
  uint32_t index = 0;  // the memory type index
};

struct MemoryProperties {
  std::vector<MemoryHeap> heaps;  // index = position
  std::vector<MemoryType> types;  // index = position, each with a copy of its heap
};

struct DeviceMemory {
  Device device;
  VkDeviceMemory vk = VK_NULL_HANDLE;
  uint64_t size = 0;  // bytes allocated
  MemoryType memoryType;
  bool canMap = false;         // host-visible: data is the mapping
  void* data = nullptr;        // CPU address of the whole allocation, only when canMap
  bool needsFlushing = false;  // not host-coherent: CPU writes need Flush
};

// A record's type name as a template argument, so each owner of a MemorySlot names itself in its defect.
template <std::size_t N>
struct RecordName {
  char text[N];
  constexpr RecordName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// The memory a buffer or image owns, tagged by memoryAllocated: memory() exists only while it is true,
// otherwise it raises "FieldDefect" naming memory, the Record type and memoryAllocated.
template <RecordName Record>
class MemorySlot {
 public:
  bool memoryAllocated() const { return memoryAllocated_; }
  const DeviceMemory& memory() const {
    requireMemory();
    return memory_;
  }
  DeviceMemory& memory() {
    requireMemory();
    return memory_;
  }

  // The record side of binding and freeing: the record takes the memory / turns unallocated.
  void setMemory(DeviceMemory memory) {
    memory_ = std::move(memory);
    memoryAllocated_ = true;
  }
  void clearMemory() {
    memory_ = DeviceMemory{};
    memoryAllocated_ = false;
  }

 private:
  void requireMemory() const {
    if (!memoryAllocated_) RaiseFlagFieldError("memory", Record.text, "memoryAllocated", false);
  }

  bool memoryAllocated_ = false;
  DeviceMemory memory_;
};

// What a buffer or image needs: the bytes to allocate, their alignment, and the device's memory types
// the object may live in, in ascending type index.
struct MemoryRequirements {
  uint64_t size = 0;
  uint64_t alignment = 0;
  std::vector<MemoryType> memoryTypes;
};

// >>test switches

// Make lavapipe, whose single memory type is host-visible and coherent, behave like a discrete GPU so
// that the staging, flush and barrier paths run in tests. Never set by the engine itself.
struct MemoryTestSwitches {
  bool notMappable = false;  // memory chosen without requireMappable is not host-visible
  bool notCoherent = false;  // no memory is host-coherent (mapped writes are flushed)
};
extern MemoryTestSwitches memoryTestSwitches;

// The allowed types as the switches present them to the choice for one set of wishes.
std::vector<MemoryType> ApplyMemoryTestSwitches(std::vector<MemoryType> types, bool requireMappable);

// >>pure logic

bool HasFlag(const MemoryType& type, VkMemoryPropertyFlagBits flag);

// The set bits of a mask as a list of single bits, ascending.
std::vector<VkMemoryPropertyFlagBits> MemoryPropertyBits(VkMemoryPropertyFlags mask);
std::vector<VkMemoryHeapFlagBits> MemoryHeapBits(VkMemoryHeapFlags mask);

// The types whose bit is set in typeBits (a requirements' memoryTypeBits), in ascending index.
std::vector<MemoryType> AllowedMemoryTypes(std::span<const MemoryType> types, uint32_t typeBits);

// Score = heap megabytes + 1000 (requireMappable, host-visible) + 500 (preferVRAM, device-local)
// + 100 (preferAutoFlush, host-coherent); the first strictly better candidate wins, so ties keep the
// earlier type. With requireMappable only host-visible types compete; when none is left the
// "container is empty" IndexDefect is raised. Asserts "memory(37, 3) `types.len > 0` ".
MemoryType SelectBestMemoryType(std::span<const MemoryType> types, bool requireMappable, bool preferVRAM,
                                bool preferAutoFlush);

// The range to flush after CPU writes to bytes [offset, offset + size) of a mapped allocation of
// allocationSize bytes: widened to whole atoms of atomSize bytes (the device's nonCoherentAtomSize), as
// Vulkan requires, and ending at the allocation's end at the latest.
struct MappedRange {
  uint64_t offset = 0;
  uint64_t size = 0;
  friend bool operator==(const MappedRange&, const MappedRange&) = default;
};
MappedRange FlushRange(uint64_t offset, uint64_t size, uint64_t atomSize, uint64_t allocationSize);

// "Memorytype [VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT] (heap size: 2147483648, heap flags: [...])".
std::string toString(const MemoryType& type);

// >>driver

// At most 16 heaps and 32 types, as Vulkan defines.
MemoryProperties GetMemoryProperties(const PhysicalDevice& physicalDevice);

// The requirements' allowed types taken from the device's memory types.
MemoryRequirements MakeMemoryRequirements(const Device& device, const VkMemoryRequirements& requirements);

// Allocates size bytes of the type and, when host-visible, maps all of it for its whole life.
// Asserts the device valid and "memory(70, 3) `size > 0` ".
DeviceMemory Allocate(const Device& device, uint64_t size, const MemoryType& memoryType);

// Makes CPU writes to [offset, offset + size) visible to the GPU; VK_WHOLE_SIZE reaches to the end.
// Asserts "memory(105, 3) `memory.needsFlushing` " after the handles.
void Flush(const DeviceMemory& memory, uint64_t offset, uint64_t size);

// Frees the memory (which ends its mapping) and clears the handle; nothing when it has none.
void Free(DeviceMemory& memory);

}  // namespace vondrel
