// The one logical device of the program, with one queue on each chosen queue family, and the queues
// that draw and present. Every GPU record of the engine keeps a copy of this Device value.
// The program destroys the device only at shutdown, after everything made on it.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/vulkanapi.hpp"
#include "vulkan/instance.hpp"
#include "vulkan/physicaldevice.hpp"

namespace vondrel {

struct Queue {
  VkQueue vk = VK_NULL_HANDLE;  // queue 0 of its family
  QueueFamily family;
  bool presentation = false;  // the family can present to the window's surface
  bool graphics = false;      // the family has the graphics bit
};

struct Device {
  PhysicalDevice physicalDevice;
  VkDevice vk = VK_NULL_HANDLE;
  std::map<uint32_t, Queue> queues;  // by family index, ascending: the order "first" refers to
  VkPhysicalDeviceFeatures enabledFeatures{};  // all off
};

// The caller's device extensions followed by "VK_KHR_swapchain".
std::vector<std::string> DeviceExtensionsToEnable(std::span<const std::string> extra);

// The families to create queues on: each distinct index once, ascending.
std::vector<QueueFamily> DistinctFamilies(std::span<const QueueFamily> families);

// Asserts "device(30, 3) `instance.vk.Valid` ", "device(31, 3) `physicalDevice.vk.Valid` " and
// "device(32, 3) `queueFamilies.len > 0` "; loads the device extensions' commands through the instance,
// creates the device with all features off and fetches queue 0 of each family. A failed creation
// raises "Vulkan error: vkCreateDevice returned <code>" rather than fetching queues of no device.
Device CreateDevice(const VulkanInstance& instance, const PhysicalDevice& physicalDevice,
                    std::span<const std::string> extraExtensions, std::span<const QueueFamily> queueFamilies);

void DestroyDevice(Device& device);

// The first queue (ascending family index) that draws / presents; none when there is none.
std::optional<Queue> FirstGraphicsQueue(const Device& device);
std::optional<Queue> FirstPresentationQueue(const Device& device);

}  // namespace vondrel
