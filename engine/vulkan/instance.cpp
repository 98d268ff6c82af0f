// Vulkan instance, surface, and the optional debug messenger.
#include "vulkan/instance.hpp"

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/errors.hpp"
#include "core/utils.hpp"  // Required for: CleanString
#include "platform/surface.hpp"           // Required for: CreateNativeSurface
#include "platform/vulkanExtensions.hpp"  // Required for: REQUIRED_PLATFORM_EXTENSIONS
#include "vulkan/enumerate.hpp"
#include "vulkan/flagtext.hpp"

namespace vondrel {

namespace {

// The first error the debug callback recorded; the callback may run on any thread that calls Vulkan.
std::mutex pendingLock;
// Holds only the first error the debug callback records. Later errors are dropped until
// RaisePendingDebugError takes this one out.
std::optional<Error> pendingError;
// Mirrors whether pendingError is set, so DebugErrorPending can answer without taking the lock.
std::atomic<bool> pendingFlag{false};

// Keeps the error only if none is waiting. The flag is set under the same lock that
// RaisePendingDebugError clears it under, so flag and error change together.
void recordDebugError(Error error) {
  std::lock_guard<std::mutex> hold(pendingLock);
  if (!pendingError) pendingError = std::move(error);
  pendingFlag.store(true, std::memory_order_release);
}

// Quotes each name and joins them with ", " inside brackets: {"a", "b"} gives ["a", "b"], and an
// empty list gives [].
std::string listText(std::span<const std::string> names) {
  std::string text = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += '"';
    text += names[i];
    text += '"';
  }
  text += ']';
  return text;
}

// A linear search for an exact, case-sensitive match.
bool contains(std::span<const std::string> list, std::string_view name) {
  for (const std::string& s : list)
    if (s == name) return true;
  return false;
}

}  // namespace

// >>enumerations

std::vector<std::string> GetInstanceExtensions() {
  // The loader writes each name into a fixed-size char array; CleanString turns it into a
  // std::string.
  auto properties = Enumerate<VkExtensionProperties>(
      [](uint32_t* count, VkExtensionProperties* data) { return vkEnumerateInstanceExtensionProperties(nullptr, count, data); });
  std::vector<std::string> names;
  names.reserve(properties.size());
  for (const auto& p : properties) names.push_back(CleanString(p.extensionName));
  return names;
}

std::vector<std::string> GetLayers() {
  auto properties = Enumerate<VkLayerProperties>(
      [](uint32_t* count, VkLayerProperties* data) { return vkEnumerateInstanceLayerProperties(count, data); });
  std::vector<std::string> names;
  names.reserve(properties.size());
  for (const auto& p : properties) names.push_back(CleanString(p.layerName));
  return names;
}

// >>instance

std::vector<std::string> InstanceExtensionsToEnable(std::span<const std::string> extra) {
  std::vector<std::string> names;
  // The extra one is for "VK_KHR_surface".
  names.reserve(REQUIRED_PLATFORM_EXTENSIONS.size() + 1 + extra.size());
  for (std::string_view name : REQUIRED_PLATFORM_EXTENSIONS) names.emplace_back(name);
  names.emplace_back("VK_KHR_surface");
  for (const std::string& name : extra) names.push_back(name);
  return names;
}

std::vector<std::string> LayersToEnable(std::span<const std::string> wished, std::span<const std::string> available) {
  std::vector<std::string> names;
  for (const std::string& layer : wished)
    if (contains(available, layer)) names.push_back(layer);
  return names;
}

VulkanInstance CreateInstance(const NativeWindow& window, uint32_t apiVersion,
                              std::span<const std::string> extraExtensions, std::span<const std::string> layers,
                              std::string_view applicationName, std::string_view engineName) {
  std::vector<std::string> extensions = InstanceExtensionsToEnable(extraExtensions);
  for (const std::string& name : extensions)
    Assert(contains(GetInstanceExtensions(), name), {"instance", 56, 5}, "i in GetInstanceExtensions()", name);

  // Missing layers are dropped here rather than passed on, so an absent layer never makes instance
  // creation fail.
  std::vector<std::string> enabledLayers = LayersToEnable(layers, GetLayers());
  if (LogEnabled(LogLevel::lvlDebug)) LogDebug("Enabled layers: ", listText(enabledLayers));

  // These pointers point into extensions and enabledLayers, so both vectors must outlive
  // vkCreateInstance. As locals they do.
  std::vector<const char*> extensionPtrs = CStringPointers(extensions);
  std::vector<const char*> layerPtrs = CStringPointers(enabledLayers);
  // Copied because a string_view need not end in a terminator, while Vulkan reads the name up to
  // one; c_str supplies it.
  std::string appName(applicationName);
  std::string engName(engineName);

  VkApplicationInfo appInfo{};
  appInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  appInfo.pApplicationName = appName.c_str();
  appInfo.applicationVersion = 0;
  appInfo.pEngineName = engName.c_str();
  appInfo.engineVersion = 0;
  appInfo.apiVersion = apiVersion;

  VkInstanceCreateInfo createInfo{};
  createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  createInfo.pApplicationInfo = &appInfo;
  createInfo.enabledLayerCount = static_cast<uint32_t>(layerPtrs.size());
  createInfo.ppEnabledLayerNames = layerPtrs.data();
  createInfo.enabledExtensionCount = static_cast<uint32_t>(extensionPtrs.size());
  createInfo.ppEnabledExtensionNames = extensionPtrs.data();

  // A failed creation leaves the handle null; the surface assertion below then stops start-up.
  VulkanInstance result;
  (void)vkCreateInstance(&createInfo, nullptr, &result.vk);
  // Needs the new handle, so it comes after creation: first the core commands, then those of each
  // enabled extension by name.
  loadVulkan(result.vk);
  for (const std::string& name : extensions) loadExtension(result.vk, name);
  // The surface belongs to the instance, so it is made only once the commands are loaded.
  result.surface = CreateNativeSurface(result.vk, window);
  // Errors the debug callback recorded during creation are raised here with the prefix
  // "CreateInstance".
  RaisePendingDebugError("CreateInstance");
  return result;
}

void DestroyInstance(VulkanInstance& instance) {
  // The surface is a child of the instance, so it goes first. Each handle is reset, so a second
  // call does nothing.
  if (instance.surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(instance.vk, instance.surface, nullptr);
  instance.surface = VK_NULL_HANDLE;
  if (instance.vk != VK_NULL_HANDLE) vkDestroyInstance(instance.vk, nullptr);
  instance.vk = VK_NULL_HANDLE;
}

// >>debug messenger

DebugMessenger CreateDebugMessenger(const VulkanInstance& instance,
                                    std::span<const VkDebugUtilsMessageSeverityFlagBitsEXT> severities,
                                    std::span<const VkDebugUtilsMessageTypeFlagBitsEXT> types,
                                    PFN_vkDebugUtilsMessengerCallbackEXT callback) {
  Assert(instance.vk != VK_NULL_HANDLE, {"instance", 122, 3}, "instance.vk.Valid");
  // With no severities given, all four are on.
  VkDebugUtilsMessageSeverityFlagsEXT severityMask =
      VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT |
      VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  if (!severities.empty()) severityMask = FlagMask(severities);
  VkDebugUtilsMessageTypeFlagsEXT typeMask =
      VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
      VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_DEVICE_ADDRESS_BINDING_BIT_EXT;
  if (!types.empty()) typeMask = FlagMask(types);

  VkDebugUtilsMessengerCreateInfoEXT createInfo{};
  createInfo.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
  createInfo.messageSeverity = severityMask;
  createInfo.messageType = typeMask;
  // A null callback falls back to defaultDebugCallback, which logs and records errors.
  createInfo.pfnUserCallback = callback != nullptr ? callback : defaultDebugCallback;

  DebugMessenger result;
  // The destroy call reaches the instance handle through this copy.
  result.instance = instance;
  (void)vkCreateDebugUtilsMessengerEXT(instance.vk, &createInfo, nullptr, &result.messenger);
  RaisePendingDebugError("CreateDebugMessenger");
  return result;
}

void DestroyDebugMessenger(DebugMessenger& messenger) {
  // Handle reset below, so destroying twice calls Vulkan once.
  if (messenger.messenger != VK_NULL_HANDLE)
    vkDestroyDebugUtilsMessengerEXT(messenger.instance.vk, messenger.messenger, nullptr);
  messenger.messenger = VK_NULL_HANDLE;
}

std::string MessageTypesText(VkDebugUtilsMessageTypeFlagsEXT types) {
  static constexpr std::pair<VkDebugUtilsMessageTypeFlagBitsEXT, const char*> NAMES[] = {
      {VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT, "General"},
      {VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, "Validation"},
      {VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT, "Performance"},
      {VK_DEBUG_UTILS_MESSAGE_TYPE_DEVICE_ADDRESS_BINDING_BIT_EXT, "DeviceAddressBinding"},
  };
  // text.size() > 1 means a name already follows the brace, so a separator is needed. Bits outside
  // NAMES are ignored, and 0 gives "{}".
  std::string text = "{";
  for (const auto& [bit, name] : NAMES) {
    if ((types & bit) == 0) continue;
    if (text.size() > 1) text += ", ";
    text += name;
  }
  text += '}';
  return text;
}

VKAPI_ATTR VkBool32 VKAPI_CALL defaultDebugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                    VkDebugUtilsMessageTypeFlagsEXT types,
                                                    const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                    void* /*userData*/) noexcept {
  // Nothing may leave this function: it is called from the driver's C frames.
  try {
    // Exact match against single bits; a value that is none of the four finds nothing.
    const SeverityLevel* mapping = nullptr;
    for (const SeverityLevel& m : LEVEL_MAPPING)
      if (m.severity == severity) mapping = &m;
    if (mapping == nullptr) {
      try {
        // The throw goes through the usual KeyError path and is caught at once. The error is only
        // recorded, because nothing may leave this function; it is raised later from
        // RaisePendingDebugError.
        RaiseKeyError(std::to_string(static_cast<uint32_t>(severity)));
      } catch (Error& e) {
        recordDebugError(std::move(e));
      }
      return VK_FALSE;
    }
    // A null data pointer or message logs only the type prefix and ": ".
    const char* message = (data != nullptr && data->pMessage != nullptr) ? data->pMessage : "";
    std::string text = MessageTypesText(types) + ": " + message;
    Log(mapping->level, text);
    // Only error severity is recorded; warnings and below are just logged.
    if (severity == VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) recordDebugError(Error(kind::Exception, text));
  } catch (...) {
    // Out of memory while logging: the message is lost, the driver goes on.
  }
  // VK_FALSE tells the layer not to abort the Vulkan call that triggered the message.
  return VK_FALSE;
}

// The acquire load pairs with the release stores, so a true answer comes after the error was
// stored.
bool DebugErrorPending() { return pendingFlag.load(std::memory_order_acquire); }

void RaisePendingDebugError(std::string_view operation) {
  // Fast path that skips the lock when the callback has recorded nothing.
  if (!DebugErrorPending()) return;
  std::optional<Error> error;
  {
    std::lock_guard<std::mutex> hold(pendingLock);
    // Takes the error and clears the flag in one locked step. A later recording therefore sets the
    // flag again instead of being lost.
    error.swap(pendingError);
    pendingFlag.store(false, std::memory_order_release);
  }
  // Two callers can both see the flag; the one that comes second finds the error already taken.
  if (!error) return;
  // Keeps the recorded kind and puts the operation and a line feed before its text, e.g.
  // "Allocate\nValidation: …".
  throw Error(error->kind(), std::string(operation) + "\n" + error->message());
}

}  // namespace vondrel
