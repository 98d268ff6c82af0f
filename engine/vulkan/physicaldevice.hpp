// GPU choice: enumerates the GPUs of the instance, rates each for drawing to the window, picks the
// best one and the queue families to create queues on, and answers the surface questions of the
// render pass and the swapchain.
//
// The rating and the queue choice are pure functions over plain facts (GpuFacts, FamilyFacts) copied
// from the driver, so they are tested on synthetic devices; their reasons go to the debug log.
// Stateless: every call asks the driver anew.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/vulkanapi.hpp"
#include "vulkan/instance.hpp"

namespace vondrel {

struct PhysicalDevice {
  VkPhysicalDevice vk = VK_NULL_HANDLE;
  std::string name;
  VkPhysicalDeviceType devicetype = VK_PHYSICAL_DEVICE_TYPE_OTHER;
  VkSurfaceKHR surface = VK_NULL_HANDLE;  // the window's, copied from the VulkanInstance
  VkPhysicalDeviceProperties properties{};
  VkPhysicalDeviceFeatures2 features{};  // core features only, nothing chained
};

struct QueueFamily {
  PhysicalDevice device;
  VkQueueFamilyProperties properties{};
  uint32_t index = 0;                  // in the driver's list
  std::vector<VkQueueFlagBits> flags;  // the set bits of properties.queueFlags
};

// >>plain facts and the pure choices

struct FamilyFacts {
  uint32_t index = 0;
  bool graphics = false;
  bool presentation = false;  // to the window's surface
};

struct GpuFacts {
  std::string name;
  VkPhysicalDeviceType devicetype = VK_PHYSICAL_DEVICE_TYPE_OTHER;
  std::vector<FamilyFacts> families;
  std::vector<std::string> extensions;  // the device extensions it offers
};

// -1.0 without a family that both draws and presents or without "VK_KHR_swapchain"; otherwise by type:
// discrete 4.0, integrated 3.0, virtual 2.0, CPU 1.0, other 0.0. reason, when given, says why.
double RateGraphics(const GpuFacts& gpu, std::string* reason = nullptr);

// The position of the best-rated GPU; the first of equal ratings wins. Fails the assertion
// "physicaldevice(164, 3) `bestVal >= 0` " when none rates 0 or more (also for an empty list).
size_t ChooseBestGraphics(std::span<const GpuFacts> gpus);

// Walks the families in order, taking each that draws or presents, until both were seen; then the
// taken family indexes in ascending order. Empty when the families run out first.
std::vector<uint32_t> ChooseGraphicsPresentationFamilies(std::span<const FamilyFacts> families);

// >>driver queries

std::vector<PhysicalDevice> GetPhysicalDevices(const VulkanInstance& instance);
std::vector<QueueFamily> GetQueueFamilies(const PhysicalDevice& device);
std::vector<std::string> GetExtensions(const PhysicalDevice& device);
bool CanDoGraphics(const QueueFamily& family);
bool CanDoPresentation(const QueueFamily& family, VkSurfaceKHR surface);
std::vector<QueueFamily> filterGraphics(std::span<const QueueFamily> families);
std::vector<QueueFamily> filterPresentation(std::span<const QueueFamily> families, VkSurfaceKHR surface);

// The facts of a device as the choices above read them.
GpuFacts GetGpuFacts(const PhysicalDevice& device);

double rateGraphics(const PhysicalDevice& device);
PhysicalDevice FilterBestGraphics(std::span<const PhysicalDevice> devices);
std::vector<QueueFamily> FilterForGraphicsPresentationQueues(const PhysicalDevice& device);

// >>surface

std::vector<VkSurfaceFormatKHR> GetSurfaceFormats(const PhysicalDevice& device);
// The first entry with both the format and the colour space; else {VK_FORMAT_UNDEFINED, 0}.
VkSurfaceFormatKHR FilterSurfaceFormat(std::span<const VkSurfaceFormatKHR> formats, VkFormat format,
                                       VkColorSpaceKHR colorSpace);
VkSurfaceCapabilitiesKHR GetSurfaceCapabilities(const PhysicalDevice& device);
std::vector<VkPresentModeKHR> GetSurfacePresentModes(const PhysicalDevice& device);

}  // namespace vondrel
