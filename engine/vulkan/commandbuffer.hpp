// Command pools with their primary command buffers, pipeline barriers, and the single-use command
// buffer through which every one-off transfer runs (buffer copies, staging uploads, layout transitions,
// buffer-to-image copies, the renderer's barrier before mesh uploads).
//
// A single-use submission waits for its queue to become idle: the only synchronisation of uploads, so
// the caller may reuse or destroy the source at once. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/vulkanapi.hpp"
#include "vulkan/device.hpp"

namespace vondrel {

struct CommandBufferPool {
  Device device;
  VkCommandPool vk = VK_NULL_HANDLE;
  QueueFamily family;                    // the family it serves
  std::vector<VkCommandBuffer> buffers;  // primary level, resettable one by one
};

// A pool on the family's index whose buffers can be reset one by one, with n primary buffers.
CommandBufferPool CreateCommandBufferPool(const Device& device, const QueueFamily& family, uint32_t n);

// Destroys the pool (which frees its buffers) and clears the handle; nothing when it has none.
void Destroy(CommandBufferPool& pool);

// Records vkCmdPipelineBarrier with the stage masks of the lists, dependency flags 0 and the three
// barrier arrays (an empty list passes count 0 and a null array).
void PipelineBarrier(VkCommandBuffer commandBuffer, std::span<const VkPipelineStageFlagBits> srcStages,
                     std::span<const VkPipelineStageFlagBits> dstStages,
                     std::span<const VkMemoryBarrier> memoryBarriers = {},
                     std::span<const VkBufferMemoryBarrier> bufferMemoryBarriers = {},
                     std::span<const VkImageMemoryBarrier> imageMemoryBarriers = {});

// >>single-use command buffer

// One fresh command buffer, begun for one-time submission, in a one-buffer pool of the queue's family.
// The pool is destroyed when this goes out of scope, also when recording raised.
class SingleUseCommandBuffer {
 public:
  // Asserts the device and "commandbuffer(60, 5) `queue.vk.Valid` ".
  SingleUseCommandBuffer(const Device& device, const Queue& queue);
  ~SingleUseCommandBuffer();
  SingleUseCommandBuffer(const SingleUseCommandBuffer&) = delete;
  SingleUseCommandBuffer& operator=(const SingleUseCommandBuffer&) = delete;

  VkCommandBuffer commandBuffer() const { return pool_.buffers[0]; }

  // Ends the buffer, submits it alone (no semaphores, no fence) and waits for the queue to be idle.
  void submitAndWait();

 private:
  CommandBufferPool pool_;
  VkQueue queue_ = VK_NULL_HANDLE;
};

// Runs record(commandBuffer) once on a fresh command buffer, submits it and waits for the queue.
template <class Record>
void WithSingleUseCommandBuffer(const Device& device, const Queue& queue, Record&& record) {
  SingleUseCommandBuffer single(device, queue);
  record(single.commandBuffer());
  single.submitAndWait();
}

}  // namespace vondrel
