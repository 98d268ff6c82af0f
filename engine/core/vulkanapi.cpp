// The Vulkan loader: library handle, extension table, and the three operations that fill the command
// pointers. The pointers themselves and the per-version/per-extension loaders are generated.
#include "core/vulkanapi.hpp"

#include "core/errors.hpp"
#include "platform/vulkanExtensions.hpp"  // Required for: OpenVulkanLibrary, PlatformExtensionLoaders

namespace vondrel {

void* vulkanLib = nullptr;
std::unordered_map<std::string, ExtensionLoader> EXTENSION_LOADERS;

namespace {

constexpr const char* UNABLE_TO_LOAD = "Unable to load vulkan library";

template <class Pfn>
void loadGlobal(Pfn& pointer, const char* name) {
  // Resolving with a null instance only finds the global commands, so this needs
  // vkGetInstanceProcAddr to be set first; a command the loader does not know is stored as a null
  // pointer.
  pointer = reinterpret_cast<Pfn>(vkGetInstanceProcAddr(VK_NULL_HANDLE, name));
}

}  // namespace

// >>start-up

void initVulkanApi() { initVulkanApi(VULKAN_LIBRARY_NAME); }

void initVulkanApi(const char* libraryName) {
  void* library = OpenVulkanLibrary(libraryName);
  if (library == nullptr) RaiseException(UNABLE_TO_LOAD);
  // The handle is stored before the entry point is looked up, so it stays recorded even when that
  // lookup raises.
  vulkanLib = library;

  PFN_vkVoidFunction entry = VulkanLibrarySymbol(library, "vkGetInstanceProcAddr");
  if (entry == nullptr) RaiseLibraryError("vkGetInstanceProcAddr");
  vkGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(entry);

  // Clearing first lets a second start-up rebuild the table instead of keeping entries from the
  // last one.
  EXTENSION_LOADERS.clear();
  EXTENSION_LOADERS.reserve(vkloaders::CORE_EXTENSION_COUNT + PlatformExtensionLoaders().size());
  // emplace keeps the first entry when the core table repeats a name.
  for (const ExtensionLoaderEntry& e : vkloaders::CORE_EXTENSION_LOADERS) EXTENSION_LOADERS.emplace(e.name, e.load);
  // insert_or_assign lets a platform loader replace a core loader of the same name.
  for (const ExtensionLoaderEntry& e : PlatformExtensionLoaders()) EXTENSION_LOADERS.insert_or_assign(e.name, e.load);

  loadGlobal(vkEnumerateInstanceVersion, "vkEnumerateInstanceVersion");
  loadGlobal(vkEnumerateInstanceExtensionProperties, "vkEnumerateInstanceExtensionProperties");
  loadGlobal(vkEnumerateInstanceLayerProperties, "vkEnumerateInstanceLayerProperties");
  loadGlobal(vkCreateInstance, "vkCreateInstance");
}

// >>per instance

void loadVulkan(VkInstance instance) {
  // Later versions are loaded after earlier ones, in ascending order, for the same instance.
  vkloaders::loadVulkan1_0(instance);
  vkloaders::loadVulkan1_1(instance);
  vkloaders::loadVulkan1_2(instance);
  vkloaders::loadVulkan1_3(instance);
}

void loadExtension(VkInstance instance, std::string_view name) {
  // The map's key type is std::string with the default hash, so find needs a std::string built
  // from the view.
  auto it = EXTENSION_LOADERS.find(std::string(name));
  if (it != EXTENSION_LOADERS.end()) it->second(instance);
}

}  // namespace vondrel
