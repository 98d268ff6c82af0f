// The presentation surface of the program's window, one implementation per backend
// (windows/surface.cpp: VK_KHR_win32_surface; linux/surface.cpp: VK_KHR_xlib_surface).
#pragma once

#include "core/vulkanapi.hpp"

namespace vondrel {

struct NativeWindow;  // platform/window.hpp

// Asserts the instance valid ("surface(5, 3) `instance.Valid` "); the result code of the create call
// is not examined: a failed surface is null and GetPhysicalDevices' assertion stops start-up.
VkSurfaceKHR CreateNativeSurface(VkInstance instance, const NativeWindow& window);

}  // namespace vondrel
