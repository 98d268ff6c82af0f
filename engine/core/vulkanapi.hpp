// The Vulkan loader. The engine does not link against Vulkan: start-up opens the loader library,
// resolves vkGetInstanceProcAddr from it and the four global commands through it; every other
// command is resolved per instance into the process-wide pointers of vulkanapi_generated.hpp
// (generated from the registry by tools/gen_vulkan_api.py).
//
// Opening the library and the platform's own extensions are backend work
// (platform/vulkanExtensions.hpp). Main thread only; nothing is ever released.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "core/vulkanapi_generated.hpp"

namespace vondrel {

// The opened loader library; set once at start-up, never closed.
extern void* vulkanLib;

// Extension name to its loader: every platform-independent extension of the registry plus the
// extensions of this platform's window system.
extern std::unordered_map<std::string, ExtensionLoader> EXTENSION_LOADERS;

// Module start-up: opens the loader library (raises "Unable to load vulkan library" when it cannot),
// resolves vkGetInstanceProcAddr, builds EXTENSION_LOADERS and resolves the global commands.
// libraryName defaults to the platform's loader ("vulkan-1.dll", "libvulkan.so.1").
void initVulkanApi();
void initVulkanApi(const char* libraryName);

// Resolves the commands of versions 1.0 to 1.3, in that order, for the instance.
void loadVulkan(VkInstance instance);

// Runs the loader of the named extension (its dependencies first); an unknown name is ignored.
void loadExtension(VkInstance instance, std::string_view name);

}  // namespace vondrel
