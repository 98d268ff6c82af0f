// The platform's part of the Vulkan loader, one implementation per backend
// (windows/vulkanExtensions.cpp, linux/vulkanExtensions.cpp): opening the loader library, looking up
// its entry point, the instance extension the window's surface needs, and the loaders of the window
// system's own extensions (generated into <backend>/vulkanExtensions_generated.cpp).
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "core/vulkanapi_generated.hpp"

namespace vondrel {

// The loader library: "vulkan-1.dll" on Windows, "libvulkan.so.1" on Linux.
extern const char* const VULKAN_LIBRARY_NAME;

// The instance extension of the window system's surface: "VK_KHR_win32_surface" on Windows,
// "VK_KHR_xlib_surface" on Linux.
extern const std::array<std::string_view, 1> REQUIRED_PLATFORM_EXTENSIONS;

// Opens the library by name; null when it cannot be opened.
void* OpenVulkanLibrary(const char* name);

// A symbol of the opened library; null when it is missing.
PFN_vkVoidFunction VulkanLibrarySymbol(void* library, const char* name);

// The (name, loader) pairs of the window system's extensions.
std::span<const ExtensionLoaderEntry> PlatformExtensionLoaders();

}  // namespace vondrel
