// Windows side of the Vulkan loader: vulkan-1.dll through LoadLibraryExA/GetProcAddress, and the
// win32 platform's extensions.
#include <windows.h>

#include "platform/vulkanExtensions.hpp"
#include "platform/windows/vulkanExtensions_generated.hpp"

namespace vondrel {

const char* const VULKAN_LIBRARY_NAME = "vulkan-1.dll";

const std::array<std::string_view, 1> REQUIRED_PLATFORM_EXTENSIONS = {"VK_KHR_win32_surface"};

void* OpenVulkanLibrary(const char* name) {
  // The default directories are the program's own and System32, where the Vulkan runtime lives: the
  // current directory and PATH are left out, so a missing runtime cannot be replaced by a planted DLL.
  return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

PFN_vkVoidFunction VulkanLibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<PFN_vkVoidFunction>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::span<const ExtensionLoaderEntry> PlatformExtensionLoaders() { return vkloaders::PLATFORM_EXTENSION_LOADERS; }

}  // namespace vondrel
