// GPU buffers with their own memory: creation by usage and memory wishes, copies between buffers, and
// uploads of CPU bytes, written straight into the mapping when the memory is host-visible and through
// a staging buffer otherwise.
//
// Only non-mappable buffers pay for a staging buffer, a submission and a full queue wait per SetData;
// the mapped path neither allocates nor calls the driver unless the memory needs flushing.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/vulkanapi.hpp"
#include "vulkan/device.hpp"
#include "vulkan/memory.hpp"

namespace vondrel {

// A buffer tagged by memoryAllocated: memory() exists only while it is true ("FieldDefect" naming
// memory, Buffer and memoryAllocated otherwise).
class Buffer : public MemorySlot<"Buffer"> {
 public:
  Device device;
  VkBuffer vk = VK_NULL_HANDLE;
  uint64_t size = 0;  // bytes
  std::vector<VkBufferUsageFlagBits> usage;
};

// A buffer with bound memory of the best type for the wishes. Without requireMappable the usage
// gains VK_BUFFER_USAGE_TRANSFER_DST_BIT, since such a buffer may be filled by a staging copy.
// Asserts the device valid and "buffer(77, 3) `size > 0` ".
Buffer CreateBuffer(const Device& device, uint64_t size, std::vector<VkBufferUsageFlagBits> usage, bool requireMappable,
                    bool preferVRAM, bool preferAutoFlush);

// Copies the whole source into the destination at dstOffset and waits for the queue.
void Copy(const Buffer& src, const Buffer& dst, const Queue& queue, uint64_t dstOffset = 0);

// Writes size bytes at bufferOffset. Asserts "buffer(133, 3) `bufferOffset + size <= dst.size` " before
// anything is copied. Zero bytes change nothing. Mapped memory that is not host-coherent is flushed
// over the written bytes only (widened to whole atoms, FlushRange).
void SetData(const Buffer& dst, const Queue& queue, const void* src, uint64_t size, uint64_t bufferOffset = 0);

// Destroys the buffer, frees its memory when allocated and clears the handle.
void Destroy(Buffer& buffer);

// "Buffer(vk: 94066, size: 64, usage: [VK_BUFFER_USAGE_VERTEX_BUFFER_BIT])"; the handle as a number.
std::string toString(const Buffer& buffer);

}  // namespace vondrel
