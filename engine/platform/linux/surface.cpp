// Linux presentation surface: VK_KHR_xlib_surface for the window's display connection and window.
#include <X11/Xlib.h>

#include "core/errors.hpp"
#include "platform/linux/vulkanExtensions_generated.hpp"  // Required for: vkCreateXlibSurfaceKHR
#include "platform/surface.hpp"
#include "platform/window.hpp"

namespace vondrel {

VkSurfaceKHR CreateNativeSurface(VkInstance instance, const NativeWindow& window) {
  Assert(instance != VK_NULL_HANDLE, {"surface", 5, 3}, "instance.Valid");
  VkXlibSurfaceCreateInfoKHR createInfo{};
  createInfo.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
  createInfo.dpy = static_cast<Display*>(window.display);
  createInfo.window = static_cast<Window>(window.window);
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  (void)vkCreateXlibSurfaceKHR(instance, &createInfo, nullptr, &surface);
  return surface;
}

}  // namespace vondrel
