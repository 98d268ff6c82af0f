// The program's one Vulkan instance with the presentation surface of its window, the two
// enumerations that instance creation checks against, and the optional debug messenger.
//
// The debug callback never raises: it runs inside the driver's C frames. It records an error-severity
// message, and RaisePendingDebugError raises it once the Vulkan call has returned.
// The program destroys instance and surface only at shutdown, after the device.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.hpp"
#include "core/vulkanapi.hpp"

namespace vondrel {

struct NativeWindow;  // platform/window.hpp

struct VulkanInstance {
  VkInstance vk = VK_NULL_HANDLE;
  VkSurfaceKHR surface = VK_NULL_HANDLE;  // of the program's window
};

struct SeverityLevel {
  VkDebugUtilsMessageSeverityFlagBitsEXT severity;
  LogLevel level;
};

// Debug-message severity to log level, for the default debug callback.
inline constexpr std::array<SeverityLevel, 4> LEVEL_MAPPING = {{
    {VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT, LogLevel::lvlDebug},
    {VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT, LogLevel::lvlInfo},
    {VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, LogLevel::lvlWarn},
    {VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, LogLevel::lvlError},
}};

struct DebugMessenger {
  VulkanInstance instance;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
};

// >>enumerations

// The instance extensions the loader offers (no layer named), in the loader's order.
std::vector<std::string> GetInstanceExtensions();
// The available instance layers, in the loader's order.
std::vector<std::string> GetLayers();

// >>instance

// REQUIRED_PLATFORM_EXTENSIONS, then "VK_KHR_surface", then the extra ones; duplicates are kept.
std::vector<std::string> InstanceExtensionsToEnable(std::span<const std::string> extra);
// The wished layers that are available, in the wished order; the others are dropped silently.
std::vector<std::string> LayersToEnable(std::span<const std::string> wished, std::span<const std::string> available);

// Creates the instance (every extension must be available, else the assertion
// "instance(56, 5) `i in GetInstanceExtensions()` <name>" fails), loads the core commands and those
// of the enabled extensions, and creates the window's surface. apiVersion is Vulkan's packed form.
VulkanInstance CreateInstance(const NativeWindow& window, uint32_t apiVersion,
                              std::span<const std::string> extraExtensions, std::span<const std::string> layers,
                              std::string_view applicationName, std::string_view engineName);

// Destroys the surface and the instance and resets both handles.
void DestroyInstance(VulkanInstance& instance);

// >>debug messenger

// Needs "VK_EXT_debug_utils" among the instance's extensions. Empty lists mean all severities
// (verbose, info, warning, error) and all types (general, validation, performance, device-address
// binding).
DebugMessenger CreateDebugMessenger(const VulkanInstance& instance,
                                    std::span<const VkDebugUtilsMessageSeverityFlagBitsEXT> severities = {},
                                    std::span<const VkDebugUtilsMessageTypeFlagBitsEXT> types = {},
                                    PFN_vkDebugUtilsMessengerCallbackEXT callback = nullptr);
void DestroyDebugMessenger(DebugMessenger& messenger);

// Logs the message at its severity's level as "<types>: <message>"; an error-severity message (or a
// severity outside LEVEL_MAPPING) is recorded for RaisePendingDebugError. Always answers VK_FALSE.
VKAPI_ATTR VkBool32 VKAPI_CALL defaultDebugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                    VkDebugUtilsMessageTypeFlagsEXT types,
                                                    const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                    void* userData) noexcept;

// The text of a set of message types, e.g. "{General, Validation}".
std::string MessageTypesText(VkDebugUtilsMessageTypeFlagsEXT types);

// Whether the debug callback has recorded an error since the last RaisePendingDebugError.
bool DebugErrorPending();
// Raises the first recorded error (kind "Exception", or "KeyError" for an unknown severity) and
// forgets the rest; the message starts with the operation that was running, then a line feed and the
// logged text. Does nothing when none is pending. Call it after Vulkan calls return.
void RaisePendingDebugError(std::string_view operation);

}  // namespace vondrel
