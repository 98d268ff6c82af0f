// Linux side of the Vulkan loader: libvulkan.so.1 through dlopen/dlsym, and the xlib platform's
// extensions.
#include <dlfcn.h>

#include "platform/linux/vulkanExtensions_generated.hpp"
#include "platform/vulkanExtensions.hpp"

namespace vondrel {

const char* const VULKAN_LIBRARY_NAME = "libvulkan.so.1";

const std::array<std::string_view, 1> REQUIRED_PLATFORM_EXTENSIONS = {"VK_KHR_xlib_surface"};

void* OpenVulkanLibrary(const char* name) {
  // A bare name: the dynamic linker searches only its configured directories, never the current one.
  return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

PFN_vkVoidFunction VulkanLibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<PFN_vkVoidFunction>(dlsym(library, name));
}

std::span<const ExtensionLoaderEntry> PlatformExtensionLoaders() { return vkloaders::PLATFORM_EXTENSION_LOADERS; }

}  // namespace vondrel
