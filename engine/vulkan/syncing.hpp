// Fences and semaphores: the swapchain's frames in flight own them; the frame loop waits on, resets and
// submits with the fences. Fences start signalled so that the first wait returns at once.
// Result codes are not examined. Main thread only.
// NOTE: windows.h defines CreateSemaphore as a macro; keep it out of files that include this header.
#pragma once

#include <functional>

#include "core/vulkanapi.hpp"
#include "vulkan/device.hpp"

namespace vondrel {

struct Fence {
  VkFence vk = VK_NULL_HANDLE;
  Device device;
  std::function<void()> awaitAction;  // optional, run after every completed wait; the engine sets none
};

struct Semaphore {
  VkSemaphore vk = VK_NULL_HANDLE;
  Device device;
};

// A fence created signalled.
Fence CreateFence(const Device& device, std::function<void()> awaitAction = {});

// Waits without time limit, then runs the await action when there is one. Asserts
// "syncing(30, 3) `fence.device.vk.Valid` " and "syncing(31, 3) `fence.vk.Valid` ".
void Await(const Fence& fence);

void Reset(const Fence& fence);

// A binary semaphore.
Semaphore CreateSemaphore(const Device& device);

// Destroy and clear the handle; nothing when there is none.
void Destroy(Fence& fence);
void Destroy(Semaphore& semaphore);

}  // namespace vondrel
