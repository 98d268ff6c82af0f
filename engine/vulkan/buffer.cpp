// GPU buffers: creation with memory, copies, uploads and destruction.
#include "vulkan/buffer.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/errors.hpp"
#include "core/log.hpp"
#include "vulkan/commandbuffer.hpp"
#include "vulkan/flagtext.hpp"
#include "vulkan/instance.hpp"

namespace vondrel {

namespace {

// Names of the usage bits, which toString passes to BitListText to spell out a buffer's usage
// list.
constexpr std::pair<VkBufferUsageFlagBits, const char*> USAGE_NAMES[] = {
    {VK_BUFFER_USAGE_TRANSFER_SRC_BIT, "VK_BUFFER_USAGE_TRANSFER_SRC_BIT"},
    {VK_BUFFER_USAGE_TRANSFER_DST_BIT, "VK_BUFFER_USAGE_TRANSFER_DST_BIT"},
    {VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT, "VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT"},
    {VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT, "VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT"},
    {VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, "VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT"},
    {VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, "VK_BUFFER_USAGE_STORAGE_BUFFER_BIT"},
    {VK_BUFFER_USAGE_INDEX_BUFFER_BIT, "VK_BUFFER_USAGE_INDEX_BUFFER_BIT"},
    {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, "VK_BUFFER_USAGE_VERTEX_BUFFER_BIT"},
    {VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT, "VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT"},
    {VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT, "VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT"},
};

// A linear search of the usage list; Copy uses it to check the transfer bit each side of
// vkCmdCopyBuffer needs.
bool hasUsage(const Buffer& buffer, VkBufferUsageFlagBits bit) {
  return std::find(buffer.usage.begin(), buffer.usage.end(), bit) != buffer.usage.end();
}

// The requirements of a buffer, its allowed types as the test switches present them.
MemoryRequirements requirements(const Buffer& buffer, bool requireMappable) {
  VkMemoryRequirements raw{};
  vkGetBufferMemoryRequirements(buffer.device.vk, buffer.vk, &raw);
  MemoryRequirements result = MakeMemoryRequirements(buffer.device, raw);
  // The allowed memory types are filtered by ApplyMemoryTestSwitches, with requireMappable passed
  // on, so allocateMemory chooses only among the types that come back here.
  result.memoryTypes = ApplyMemoryTestSwitches(std::move(result.memoryTypes), requireMappable);
  return result;
}

// Needs buffer.vk to exist already, since the driver is asked for its requirements; the assert
// keeps a buffer from getting a second allocation.
void allocateMemory(Buffer& buffer, bool requireMappable, bool preferVRAM, bool preferAutoFlush) {
  Assert(!buffer.memoryAllocated(), {"buffer", 45, 3}, "buffer.memoryAllocated == false");
  MemoryRequirements needs = requirements(buffer, requireMappable);
  MemoryType type = SelectBestMemoryType(needs.memoryTypes, requireMappable, preferVRAM, preferAutoFlush);
  if (LogEnabled(LogLevel::lvlDebug))
    LogDebug("Allocating memory for buffer: ", needs.size, " bytes of type ", toString(type));
  // Allocate what the driver asks for, which may exceed the buffer's own size.
  DeviceMemory memory = Allocate(buffer.device, needs.size, type);
  vkBindBufferMemory(buffer.device.vk, buffer.vk, memory.vk, 0);
  // The buffer takes over the memory only after binding, so Destroy can free it through
  // memoryAllocated from then on.
  buffer.setMemory(std::move(memory));
  // If this raises, CreateBuffer's catch destroys the buffer, and the memory set just above is
  // freed with it.
  RaisePendingDebugError("CreateBuffer");
}

}  // namespace

Buffer CreateBuffer(const Device& device, uint64_t size, std::vector<VkBufferUsageFlagBits> usage, bool requireMappable,
                    bool preferVRAM, bool preferAutoFlush) {
  Assert(device.vk != VK_NULL_HANDLE, {"buffer", 76, 3}, "device.vk.Valid");
  Assert(size > 0, {"buffer", 77, 3}, "size > 0");
  Buffer buffer;
  buffer.device = device;
  buffer.size = size;
  buffer.usage = std::move(usage);
  // Without requireMappable, SetData falls back to a staging copy into this buffer, and that copy
  // needs TRANSFER_DST; the bit is added once, not again when the caller already listed it.
  if (!requireMappable &&
      std::find(buffer.usage.begin(), buffer.usage.end(), VK_BUFFER_USAGE_TRANSFER_DST_BIT) == buffer.usage.end())
    buffer.usage.push_back(VK_BUFFER_USAGE_TRANSFER_DST_BIT);

  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  // FlagMask folds the list into one mask.
  info.usage = FlagMask(buffer.usage);
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // If creation or allocation raises, Destroy releases whatever exists so far (handle, memory) and
  // the error is rethrown.
  try {
    vkCreateBuffer(device.vk, &info, nullptr, &buffer.vk);
    RaisePendingDebugError("CreateBuffer");
    allocateMemory(buffer, requireMappable, preferVRAM, preferAutoFlush);
  } catch (...) {
    Destroy(buffer);
    throw;
  }
  return buffer;
}

void Copy(const Buffer& src, const Buffer& dst, const Queue& queue, uint64_t dstOffset) {
  Assert(src.device.vk != VK_NULL_HANDLE, {"buffer", 102, 3}, "src.device.vk.Valid");
  Assert(dst.device.vk != VK_NULL_HANDLE, {"buffer", 103, 3}, "dst.device.vk.Valid");
  Assert(src.device.vk == dst.device.vk, {"buffer", 104, 3}, "src.device == dst.device");
  // The size is checked first, so dst.size - src.size cannot wrap and dstOffset + src.size never
  // has to be computed; e.g. src 64 and dst 100 let offsets up to 36 pass and 37 fail.
  Assert(src.size <= dst.size && dstOffset <= dst.size - src.size, {"buffer", 105, 3},
         "src.size + dstOffset <= dst.size");
  Assert(hasUsage(src, VK_BUFFER_USAGE_TRANSFER_SRC_BIT), {"buffer", 106, 3},
         "VK_BUFFER_USAGE_TRANSFER_SRC_BIT in src.usage");
  Assert(hasUsage(dst, VK_BUFFER_USAGE_TRANSFER_DST_BIT), {"buffer", 107, 3},
         "VK_BUFFER_USAGE_TRANSFER_DST_BIT in dst.usage");
  // The copy is recorded on its own command buffer and the call waits until the queue is idle, so
  // both buffers can be reused or destroyed right after Copy returns.
  WithSingleUseCommandBuffer(src.device, queue, [&](VkCommandBuffer commandBuffer) {
    VkBufferCopy region{};
    // Always the whole source, taken from its start.
    region.srcOffset = 0;
    region.dstOffset = dstOffset;
    region.size = src.size;
    vkCmdCopyBuffer(commandBuffer, src.vk, dst.vk, 1, &region);
  });
}

void SetData(const Buffer& dst, const Queue& queue, const void* src, uint64_t size, uint64_t bufferOffset) {
  // The same wrap-free form as in Copy; e.g. dst 256 and size 16 accept offsets up to 240.
  Assert(size <= dst.size && bufferOffset <= dst.size - size, {"buffer", 133, 3}, "bufferOffset + size <= dst.size");
  // A staging buffer of zero bytes cannot exist; there is nothing to write either.
  if (size == 0) return;
  const DeviceMemory& memory = dst.memory();
  if (memory.canMap) {
    // bufferOffset addresses the buffer's bytes directly because allocateMemory binds the memory
    // at offset 0.
    std::memcpy(static_cast<uint8_t*>(memory.data) + bufferOffset, src, size);
    // Only what was written: a frame's small change need not flush the whole allocation.
    if (memory.needsFlushing) {
      // The flushed range is the written range widened to whole nonCoherentAtomSize units and kept
      // within the allocation's size.
      const MappedRange range =
          FlushRange(bufferOffset, size, dst.device.physicalDevice.properties.limits.nonCoherentAtomSize, memory.size);
      Flush(memory, range.offset, range.size);
    }
    return;
  }
  // A mappable transfer source that prefers auto-flushing memory; being mappable, its own SetData
  // below takes the mapped branch, so the recursion stops after one level.
  Buffer staging = CreateBuffer(dst.device, size, {VK_BUFFER_USAGE_TRANSFER_SRC_BIT}, true, false, true);
  // The staging buffer is destroyed on the failure path and again on the success path after the
  // try.
  try {
    SetData(staging, queue, src, size, 0);
    // Copy has waited for the queue by the time it returns, so destroying the staging buffer next
    // is in order.
    Copy(staging, dst, queue, bufferOffset);
  } catch (...) {
    Destroy(staging);
    throw;
  }
  Destroy(staging);
}

void Destroy(Buffer& buffer) {
  // Each part is released only when present, so a half-built buffer from CreateBuffer's catch can
  // be destroyed, and a second call releases nothing.
  if (buffer.vk != VK_NULL_HANDLE) {
    Assert(buffer.device.vk != VK_NULL_HANDLE, {"buffer", 150, 3}, "buffer.device.vk.Valid");
    vkDestroyBuffer(buffer.device.vk, buffer.vk, nullptr);
    buffer.vk = VK_NULL_HANDLE;
  }
  if (buffer.memoryAllocated()) {
    Free(buffer.memory());
    buffer.clearMemory();
  }
  RaisePendingDebugError("Destroy");
}

std::string toString(const Buffer& buffer) {
  // The handle is printed as an integer through reinterpret_cast.
  return Str("Buffer(vk: ", reinterpret_cast<uint64_t>(buffer.vk), ", size: ", buffer.size,
             ", usage: ", BitListText(buffer.usage, USAGE_NAMES), ")");
}

}  // namespace vondrel
