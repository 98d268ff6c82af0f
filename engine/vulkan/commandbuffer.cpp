// Command pools, pipeline barriers and single-use command buffers.
#include "vulkan/commandbuffer.hpp"

#include "core/errors.hpp"
#include "core/utils.hpp"  // Required for: ToCPointer
#include "vulkan/enumerate.hpp"
#include "vulkan/flagtext.hpp"
#include "vulkan/instance.hpp"

namespace vondrel {

// The reset flag lets each buffer be reset on its own; n of 0 gives a pool with no buffers and
// skips the allocation call, which Vulkan requires to ask for at least one.
CommandBufferPool CreateCommandBufferPool(const Device& device, const QueueFamily& family, uint32_t n) {
  Assert(device.vk != VK_NULL_HANDLE, {"commandbuffer", 20, 3}, "device.vk.Valid");
  CommandBufferPool pool;
  pool.device = device;
  pool.family = family;

  VkCommandPoolCreateInfo poolInfo{};
  poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  poolInfo.queueFamilyIndex = family.index;
  vkCreateCommandPool(device.vk, &poolInfo, nullptr, &pool.vk);
  RaisePendingDebugError("CreateCommandBufferPool");

  // Sized before allocation so vkAllocateCommandBuffers can write the n handles straight into the
  // list.
  pool.buffers.resize(n, VK_NULL_HANDLE);
  if (n > 0) {
    VkCommandBufferAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocInfo.commandPool = pool.vk;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandBufferCount = n;
    vkAllocateCommandBuffers(device.vk, &allocInfo, pool.buffers.data());
    RaisePendingDebugError("CreateCommandBufferPool");
  }
  return pool;
}

void Destroy(CommandBufferPool& pool) {
  // Destroying the pool also frees its buffers; the handle check makes repeated calls do nothing.
  if (pool.vk == VK_NULL_HANDLE) return;
  Assert(pool.device.vk != VK_NULL_HANDLE, {"commandbuffer", 34, 3}, "pool.device.vk.Valid");
  vkDestroyCommandPool(pool.device.vk, pool.vk, nullptr);
  pool.vk = VK_NULL_HANDLE;
  pool.buffers.clear();
  RaisePendingDebugError("Destroy");
}

void PipelineBarrier(VkCommandBuffer commandBuffer, std::span<const VkPipelineStageFlagBits> srcStages,
                     std::span<const VkPipelineStageFlagBits> dstStages,
                     std::span<const VkMemoryBarrier> memoryBarriers,
                     std::span<const VkBufferMemoryBarrier> bufferMemoryBarriers,
                     std::span<const VkImageMemoryBarrier> imageMemoryBarriers) {
  Assert(commandBuffer != VK_NULL_HANDLE, {"commandbuffer", 45, 3}, "commandBuffer.Valid");
  // FlagMask folds each stage list into one mask, and ToCPointer gives a null array for an empty
  // span.
  vkCmdPipelineBarrier(commandBuffer, FlagMask(srcStages), FlagMask(dstStages), 0,
                       static_cast<uint32_t>(memoryBarriers.size()), ToCPointer(memoryBarriers),
                       static_cast<uint32_t>(bufferMemoryBarriers.size()), ToCPointer(bufferMemoryBarriers),
                       static_cast<uint32_t>(imageMemoryBarriers.size()), ToCPointer(imageMemoryBarriers));
}

// >>single-use command buffer

SingleUseCommandBuffer::SingleUseCommandBuffer(const Device& device, const Queue& queue) : queue_(queue.vk) {
  Assert(device.vk != VK_NULL_HANDLE, {"commandbuffer", 59, 5}, "device.vk.Valid");
  Assert(queue.vk != VK_NULL_HANDLE, {"commandbuffer", 60, 5}, "queue.vk.Valid");
  // A pool of the queue's own family, so the buffer can be submitted to that queue.
  pool_ = CreateCommandBufferPool(device, queue.family, 1);
  // A constructor that throws gets no destructor call, so the pool is destroyed here when
  // beginning the buffer raises.
  try {
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(pool_.buffers[0], &beginInfo);
    RaisePendingDebugError("begin single-use command buffer");
  } catch (...) {
    Destroy(pool_);
    throw;
  }
}

// submitAndWait clears pool_.vk, so this only destroys a pool that was never submitted.
SingleUseCommandBuffer::~SingleUseCommandBuffer() {
  // A destructor must not raise: a validation error of the destruction stays pending for the next call.
  if (pool_.vk != VK_NULL_HANDLE) vkDestroyCommandPool(pool_.device.vk, pool_.vk, nullptr);
}

// Call at most once: it destroys the pool and clears the buffer list, so afterwards there is no
// buffer at index 0.
void SingleUseCommandBuffer::submitAndWait() {
  VkCommandBuffer commandBuffer = pool_.buffers[0];
  vkEndCommandBuffer(commandBuffer);
  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &commandBuffer;
  vkQueueSubmit(queue_, 1, &submit, VK_NULL_HANDLE);
  // The wait comes before the pool's destruction, since a pool must not be destroyed while its
  // buffer may still run; it also makes every upload finish before the call returns.
  vkQueueWaitIdle(queue_);
  vkDestroyCommandPool(pool_.device.vk, pool_.vk, nullptr);
  pool_.vk = VK_NULL_HANDLE;
  pool_.buffers.clear();
  RaisePendingDebugError("single-use command buffer");
}

}  // namespace vondrel
