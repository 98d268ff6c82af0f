// GPU choice and surface queries. Result codes of the enumerations are not examined.
#include "vulkan/physicaldevice.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "core/utils.hpp"  // Required for: CleanString
#include "core/log.hpp"
#include "vulkan/enumerate.hpp"

namespace vondrel {

namespace {

// Matched by exact string equality against the names GetExtensions returns, so RateGraphics
// rejects any device whose list lacks this name.
const char* const SWAPCHAIN_EXTENSION = "VK_KHR_swapchain";

// Checks a device before a surface query; the handle check carries the given position and the
// surface check the next one, so each caller passes a single tag.
void assertDevice(const PhysicalDevice& device, int line) {
  Assert(device.vk != VK_NULL_HANDLE, {"physicaldevice", line, 3}, "device.vk.Valid");
  Assert(device.surface != VK_NULL_HANDLE, {"physicaldevice", line + 1, 3}, "device.surface.Valid");
}

// One FamilyFacts per family in the same order, each presentation flag asked from the driver
// through CanDoPresentation, which asserts the surface valid.
std::vector<FamilyFacts> familyFacts(std::span<const QueueFamily> families, VkSurfaceKHR surface) {
  std::vector<FamilyFacts> facts;
  facts.reserve(families.size());
  for (const QueueFamily& f : families) facts.push_back({f.index, CanDoGraphics(f), CanDoPresentation(f, surface)});
  return facts;
}

const char* typeName(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return "discrete GPU";
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return "integrated GPU";
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return "virtual GPU";
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return "CPU";
    default: return "other";
  }
}

}  // namespace

// >>pure choices

double RateGraphics(const GpuFacts& gpu, std::string* reason) {
  // Only a single family with both flags counts; a device whose drawing and presenting families
  // are separate rates -1.0 here.
  bool drawsAndPresents = std::any_of(gpu.families.begin(), gpu.families.end(),
                                      [](const FamilyFacts& f) { return f.graphics && f.presentation; });
  if (!drawsAndPresents) {
    if (reason) *reason = "no queue family both draws and presents to the surface";
    return -1.0;
  }
  // Checked after the family test, so a device lacking both reports the family reason.
  if (std::find(gpu.extensions.begin(), gpu.extensions.end(), SWAPCHAIN_EXTENSION) == gpu.extensions.end()) {
    if (reason) *reason = "no VK_KHR_swapchain";
    return -1.0;
  }
  // Example: an integrated GPU offering VK_KHR_swapchain with one family that draws and presents
  // rates 3.0 with reason "integrated GPU".
  double rating = 0.0;
  switch (gpu.devicetype) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: rating = 4.0; break;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: rating = 3.0; break;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: rating = 2.0; break;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: rating = 1.0; break;
    default: rating = 0.0; break;
  }
  if (reason) *reason = typeName(gpu.devicetype);
  return rating;
}

size_t ChooseBestGraphics(std::span<const GpuFacts> gpus) {
  // bestVal starts at -1.0 and the comparison is strict, so a rejected GPU (-1.0) never becomes
  // best and among equal ratings the earliest stays; ratings [3, 4, 4] choose position 1.
  size_t best = 0;
  double bestVal = -1.0;
  for (size_t i = 0; i < gpus.size(); ++i) {
    std::string reason;
    double rating = RateGraphics(gpus[i], &reason);
    LogDebug("GPU \"", gpus[i].name, "\" rated ", rating, ": ", reason);
    if (rating > bestVal) {
      best = i;
      bestVal = rating;
    }
  }
  Assert(bestVal >= 0, {"physicaldevice", 164, 3}, "bestVal >= 0");
  LogDebug("Chose GPU \"", gpus[best].name, "\"");
  return best;
}

std::vector<uint32_t> ChooseGraphicsPresentationFamilies(std::span<const FamilyFacts> families) {
  std::vector<uint32_t> taken;
  bool drawing = false;
  bool presenting = false;
  // Example: families 0 graphics only, 1 neither, 2 presentation only give [0, 2]; a first family
  // with both gives [0] and the walk stops at once.
  for (const FamilyFacts& f : families) {
    if (f.graphics || f.presentation) {
      // Skips an index already taken, so repeated indexes in the facts appear once.
      if (std::find(taken.begin(), taken.end(), f.index) == taken.end()) taken.push_back(f.index);
      drawing = drawing || f.graphics;
      presenting = presenting || f.presentation;
    }
    if (drawing && presenting) {
      // Sorted because the walk follows the facts' order, which need not be ascending by index.
      std::sort(taken.begin(), taken.end());
      return taken;
    }
  }
  return {};
}

// >>driver queries

std::vector<PhysicalDevice> GetPhysicalDevices(const VulkanInstance& instance) {
  Assert(instance.vk != VK_NULL_HANDLE, {"physicaldevice", 52, 3}, "instance.vk.Valid");
  Assert(instance.surface != VK_NULL_HANDLE, {"physicaldevice", 53, 3}, "instance.surface.Valid");
  auto handles = Enumerate<VkPhysicalDevice>(
      [&](uint32_t* count, VkPhysicalDevice* data) { return vkEnumeratePhysicalDevices(instance.vk, count, data); });
  std::vector<PhysicalDevice> devices;
  devices.reserve(handles.size());
  for (VkPhysicalDevice handle : handles) {
    PhysicalDevice d;
    d.vk = handle;
    vkGetPhysicalDeviceProperties(handle, &d.properties);
    // Vulkan reads sType before filling the struct; with pNext cleared the driver fills only the
    // core VkPhysicalDeviceFeatures inside.
    d.features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    d.features.pNext = nullptr;
    vkGetPhysicalDeviceFeatures2(handle, &d.features);
    d.name = CleanString(d.properties.deviceName);
    d.devicetype = d.properties.deviceType;
    // Every device shares the instance's one surface, which the later presentation and surface
    // queries use.
    d.surface = instance.surface;
    devices.push_back(std::move(d));
  }
  return devices;
}

std::vector<QueueFamily> GetQueueFamilies(const PhysicalDevice& device) {
  Assert(device.vk != VK_NULL_HANDLE, {"physicaldevice", 72, 3}, "device.vk.Valid");
  auto properties = Enumerate<VkQueueFamilyProperties>([&](uint32_t* count, VkQueueFamilyProperties* data) {
    vkGetPhysicalDeviceQueueFamilyProperties(device.vk, count, data);
  });
  std::vector<QueueFamily> families;
  families.reserve(properties.size());
  for (uint32_t i = 0; i < properties.size(); ++i) {
    QueueFamily f;
    f.device = device;
    f.properties = properties[i];
    // index is the position in the driver's list, which FilterForGraphicsPresentationQueues relies
    // on to look families up by index.
    f.index = i;
    // Walks single bits upward until one exceeds the mask or the shift overflows to 0 after bit
    // 31; queueFlags 0b101 yields [VK_QUEUE_GRAPHICS_BIT, VK_QUEUE_TRANSFER_BIT].
    for (uint32_t bit = 1; bit != 0 && bit <= properties[i].queueFlags; bit <<= 1)
      if (properties[i].queueFlags & bit) f.flags.push_back(static_cast<VkQueueFlagBits>(bit));
    families.push_back(std::move(f));
  }
  return families;
}

std::vector<std::string> GetExtensions(const PhysicalDevice& device) {
  auto properties = Enumerate<VkExtensionProperties>([&](uint32_t* count, VkExtensionProperties* data) {
    return vkEnumerateDeviceExtensionProperties(device.vk, nullptr, count, data);
  });
  std::vector<std::string> names;
  names.reserve(properties.size());
  for (const auto& p : properties) names.push_back(CleanString(p.extensionName));
  return names;
}

bool CanDoGraphics(const QueueFamily& family) {
  return std::find(family.flags.begin(), family.flags.end(), VK_QUEUE_GRAPHICS_BIT) != family.flags.end();
}

bool CanDoPresentation(const QueueFamily& family, VkSurfaceKHR surface) {
  Assert(surface != VK_NULL_HANDLE, {"physicaldevice", 99, 3}, "surface.Valid");
  // Starts false and the result code is dropped, so a query that writes nothing counts as no
  // presentation.
  VkBool32 supported = VK_FALSE;
  (void)vkGetPhysicalDeviceSurfaceSupportKHR(family.device.vk, family.index, surface, &supported);
  return supported == VK_TRUE;
}

// Both filters keep the input order; filterPresentation asks the driver once per family.
std::vector<QueueFamily> filterGraphics(std::span<const QueueFamily> families) {
  std::vector<QueueFamily> result;
  for (const QueueFamily& f : families)
    if (CanDoGraphics(f)) result.push_back(f);
  return result;
}

std::vector<QueueFamily> filterPresentation(std::span<const QueueFamily> families, VkSurfaceKHR surface) {
  std::vector<QueueFamily> result;
  for (const QueueFamily& f : families)
    if (CanDoPresentation(f, surface)) result.push_back(f);
  return result;
}

// Each call costs one family enumeration, one presentation query per family and one extension
// enumeration.
GpuFacts GetGpuFacts(const PhysicalDevice& device) {
  GpuFacts facts;
  facts.name = device.name;
  facts.devicetype = device.devicetype;
  facts.families = familyFacts(GetQueueFamilies(device), device.surface);
  facts.extensions = GetExtensions(device);
  return facts;
}

// The same rating ChooseBestGraphics logs, for a single device; unlike FilterBestGraphics it never
// asserts that a usable device exists.
double rateGraphics(const PhysicalDevice& device) {
  assertDevice(device, 138);
  std::string reason;
  double rating = RateGraphics(GetGpuFacts(device), &reason);
  LogDebug("GPU \"", device.name, "\" rated ", rating, ": ", reason);
  return rating;
}

PhysicalDevice FilterBestGraphics(std::span<const PhysicalDevice> devices) {
  std::vector<GpuFacts> facts;
  facts.reserve(devices.size());
  // facts is built in device order, so the position ChooseBestGraphics returns indexes devices
  // directly.
  for (const PhysicalDevice& d : devices) {
    assertDevice(d, 158);
    facts.push_back(GetGpuFacts(d));
  }
  return devices[ChooseBestGraphics(facts)];
}

std::vector<QueueFamily> FilterForGraphicsPresentationQueues(const PhysicalDevice& device) {
  std::vector<QueueFamily> families = GetQueueFamilies(device);
  std::vector<QueueFamily> chosen;
  // The chosen indexes come back ascending, so chosen lists families in index order; it is empty
  // when none draws or none presents.
  for (uint32_t index : ChooseGraphicsPresentationFamilies(familyFacts(families, device.surface)))
    chosen.push_back(families[index]);
  return chosen;
}

// >>surface

std::vector<VkSurfaceFormatKHR> GetSurfaceFormats(const PhysicalDevice& device) {
  assertDevice(device, 185);
  return Enumerate<VkSurfaceFormatKHR>([&](uint32_t* count, VkSurfaceFormatKHR* data) {
    return vkGetPhysicalDeviceSurfaceFormatsKHR(device.vk, device.surface, count, data);
  });
}

VkSurfaceFormatKHR FilterSurfaceFormat(std::span<const VkSurfaceFormatKHR> formats, VkFormat format,
                                       VkColorSpaceKHR colorSpace) {
  // Linear scan; the first exact match wins even when the list holds duplicates.
  for (const VkSurfaceFormatKHR& f : formats)
    if (f.format == format && f.colorSpace == colorSpace) return f;
  // Callers tell a miss by VK_FORMAT_UNDEFINED; a requested pair with that format cannot be told
  // apart from the fallback.
  return VkSurfaceFormatKHR{VK_FORMAT_UNDEFINED, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
}

VkSurfaceCapabilitiesKHR GetSurfaceCapabilities(const PhysicalDevice& device) {
  assertDevice(device, 203);
  // Zero-initialised and the result code dropped, so a query that writes nothing leaves every
  // capability zero.
  VkSurfaceCapabilitiesKHR capabilities{};
  (void)vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device.vk, device.surface, &capabilities);
  return capabilities;
}

std::vector<VkPresentModeKHR> GetSurfacePresentModes(const PhysicalDevice& device) {
  assertDevice(device, 210);
  return Enumerate<VkPresentModeKHR>([&](uint32_t* count, VkPresentModeKHR* data) {
    return vkGetPhysicalDeviceSurfacePresentModesKHR(device.vk, device.surface, count, data);
  });
}

}  // namespace vondrel
