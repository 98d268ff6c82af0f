// Fences and semaphores.
#include "vulkan/syncing.hpp"

#include <cstdint>
#include <utility>

#include "core/errors.hpp"
#include "vulkan/instance.hpp"

namespace vondrel {

// Creates, waits on, resets and destroys Vulkan fences and binary semaphores, each keeping the
// Device it was made on, so later calls need no device argument. Fences start signalled, so a
// first Await returns at once; Reset unsignals one until a submission signals it again. Every
// Vulkan call is followed by a check for a pending debug error, and result codes are discarded.
Fence CreateFence(const Device& device, std::function<void()> awaitAction) {
  Assert(device.vk != VK_NULL_HANDLE, {"syncing", 17, 3}, "device.vk.Valid");
  Fence fence;
  fence.device = device;
  fence.awaitAction = std::move(awaitAction);
  VkFenceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
  vkCreateFence(device.vk, &info, nullptr, &fence.vk);
  RaisePendingDebugError("CreateFence");
  return fence;
}

void Await(const Fence& fence) {
  Assert(fence.device.vk != VK_NULL_HANDLE, {"syncing", 30, 3}, "fence.device.vk.Valid");
  Assert(fence.vk != VK_NULL_HANDLE, {"syncing", 31, 3}, "fence.vk.Valid");
  // With one fence the wait-all flag makes no difference; UINT64_MAX means no timeout, so this
  // blocks until the fence is signalled.
  vkWaitForFences(fence.device.vk, 1, &fence.vk, VK_FALSE, UINT64_MAX);
  RaisePendingDebugError("Await");
  // An empty std::function is skipped, since calling it would throw std::bad_function_call.
  if (fence.awaitAction) fence.awaitAction();
}

void Reset(const Fence& fence) {
  Assert(fence.device.vk != VK_NULL_HANDLE, {"syncing", 36, 3}, "fence.device.vk.Valid");
  Assert(fence.vk != VK_NULL_HANDLE, {"syncing", 37, 3}, "fence.vk.Valid");
  // Any Await before the next submission signals this fence would block forever.
  vkResetFences(fence.device.vk, 1, &fence.vk);
  RaisePendingDebugError("Reset");
}

Semaphore CreateSemaphore(const Device& device) {
  Assert(device.vk != VK_NULL_HANDLE, {"syncing", 41, 3}, "device.vk.Valid");
  Semaphore semaphore;
  semaphore.device = device;
  VkSemaphoreCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  vkCreateSemaphore(device.vk, &info, nullptr, &semaphore.vk);
  RaisePendingDebugError("CreateSemaphore");
  return semaphore;
}

void Destroy(Fence& fence) {
  if (fence.vk == VK_NULL_HANDLE) return;
  Assert(fence.device.vk != VK_NULL_HANDLE, {"syncing", 49, 3}, "fence.device.vk.Valid");
  vkDestroyFence(fence.device.vk, fence.vk, nullptr);
  // Clearing the handle lets a second Destroy return early at the null check.
  fence.vk = VK_NULL_HANDLE;
  RaisePendingDebugError("Destroy");
}

void Destroy(Semaphore& semaphore) {
  if (semaphore.vk == VK_NULL_HANDLE) return;
  Assert(semaphore.device.vk != VK_NULL_HANDLE, {"syncing", 55, 3}, "semaphore.device.vk.Valid");
  vkDestroySemaphore(semaphore.device.vk, semaphore.vk, nullptr);
  semaphore.vk = VK_NULL_HANDLE;
  RaisePendingDebugError("Destroy");
}

}  // namespace vondrel
