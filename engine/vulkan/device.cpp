// Logical device and queues.
#include "vulkan/device.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "core/log.hpp"
#include "vulkan/enumerate.hpp"

namespace vondrel {

// The caller's names are copied in their order, and "VK_KHR_swapchain" is appended last, so the
// caller's list itself is left unchanged.
std::vector<std::string> DeviceExtensionsToEnable(std::span<const std::string> extra) {
  std::vector<std::string> names(extra.begin(), extra.end());
  names.emplace_back("VK_KHR_swapchain");
  return names;
}

// The first family seen for each index is kept, then the kept ones are sorted by index. For input
// indices 2, 0, 2 the result is 0, 2, so each family gets one queue create info and the order
// matches the device's queue map.
std::vector<QueueFamily> DistinctFamilies(std::span<const QueueFamily> families) {
  std::vector<QueueFamily> distinct;
  for (const QueueFamily& f : families) {
    bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const QueueFamily& d) { return d.index == f.index; });
    if (!seen) distinct.push_back(f);
  }
  std::sort(distinct.begin(), distinct.end(), [](const QueueFamily& a, const QueueFamily& b) { return a.index < b.index; });
  return distinct;
}

Device CreateDevice(const VulkanInstance& instance, const PhysicalDevice& physicalDevice,
                    std::span<const std::string> extraExtensions, std::span<const QueueFamily> queueFamilies) {
  Assert(instance.vk != VK_NULL_HANDLE, {"device", 30, 3}, "instance.vk.Valid");
  Assert(physicalDevice.vk != VK_NULL_HANDLE, {"device", 31, 3}, "physicalDevice.vk.Valid");
  Assert(!queueFamilies.empty(), {"device", 32, 3}, "queueFamilies.len > 0");

  // extensionPtrs points into the strings of extensions, so extensions has to stay alive and
  // unchanged until vkCreateDevice has read the names.
  std::vector<std::string> extensions = DeviceExtensionsToEnable(extraExtensions);
  for (const std::string& name : extensions) loadExtension(instance.vk, name);
  std::vector<const char*> extensionPtrs = CStringPointers(extensions);

  std::vector<QueueFamily> families = DistinctFamilies(queueFamilies);
  // One priority value serves every queue create info because each one asks for a single queue.
  // Its address is read by vkCreateDevice, so it lives on this frame until then.
  const float priority = 1.0f;
  std::vector<VkDeviceQueueCreateInfo> queueInfos;
  for (const QueueFamily& f : families) {
    VkDeviceQueueCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    info.queueFamilyIndex = f.index;
    info.queueCount = 1;
    info.pQueuePriorities = &priority;
    queueInfos.push_back(info);
  }

  Device device;
  device.physicalDevice = physicalDevice;
  // Features go through a VkPhysicalDeviceFeatures2 chained on pNext, which is why
  // pEnabledFeatures is null below: Vulkan does not allow both. The values are the Device's
  // defaults, so every feature is off.
  VkPhysicalDeviceFeatures2 features{};
  features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
  features.pNext = nullptr;
  features.features = device.enabledFeatures;

  VkDeviceCreateInfo createInfo{};
  createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  createInfo.pNext = &features;
  createInfo.queueCreateInfoCount = static_cast<uint32_t>(queueInfos.size());
  createInfo.pQueueCreateInfos = queueInfos.data();
  createInfo.enabledExtensionCount = static_cast<uint32_t>(extensionPtrs.size());
  createInfo.ppEnabledExtensionNames = extensionPtrs.data();
  createInfo.pEnabledFeatures = nullptr;

  // Pending validation messages are raised before the result is checked, so a debug error is
  // reported in place of the plain Vulkan error code.
  VkResult result = vkCreateDevice(physicalDevice.vk, &createInfo, nullptr, &device.vk);
  RaisePendingDebugError("CreateDevice");
  // Fetching queues of a device that was not made would crash inside the loader.
  if (result != VK_SUCCESS) RaiseVulkanError("vkCreateDevice", result);

  // Takes queue 0 of each distinct family and stores its graphics and presentation abilities,
  // which the two First… lookups later choose by.
  for (const QueueFamily& f : families) {
    Queue q;
    vkGetDeviceQueue(device.vk, f.index, 0, &q.vk);
    q.family = f;
    q.presentation = CanDoPresentation(f, physicalDevice.surface);
    q.graphics = CanDoGraphics(f);
    device.queues.emplace(f.index, std::move(q));
  }
  LogDebug("Created device on \"", physicalDevice.name, "\" with ", device.queues.size(), " queue(s)");
  RaisePendingDebugError("CreateDevice");
  return device;
}

// A second call finds the handle already null and only clears an already empty queue map.
void DestroyDevice(Device& device) {
  if (device.vk != VK_NULL_HANDLE) vkDestroyDevice(device.vk, nullptr);
  device.vk = VK_NULL_HANDLE;
  device.queues.clear();
}

// The map is iterated in ascending family index, so with graphics families 1 and 3 the queue of
// family 1 is returned, as a copy.
std::optional<Queue> FirstGraphicsQueue(const Device& device) {
  Assert(device.vk != VK_NULL_HANDLE, {"device", 94, 3}, "device.vk.Valid");
  for (const auto& [index, queue] : device.queues)
    if (queue.graphics) return queue;
  return std::nullopt;
}

std::optional<Queue> FirstPresentationQueue(const Device& device) {
  Assert(device.vk != VK_NULL_HANDLE, {"device", 100, 3}, "device.vk.Valid");
  for (const auto& [index, queue] : device.queues)
    if (queue.presentation) return queue;
  return std::nullopt;
}

}  // namespace vondrel
