// Windows presentation surface: VK_KHR_win32_surface for the window's module instance and handle.
#include <windows.h>
#undef CreateWindow  // windows.h's macro would rename the engine's function

#include "core/errors.hpp"
#include "platform/surface.hpp"
#include "platform/window.hpp"
#include "platform/windows/vulkanExtensions_generated.hpp"  // Required for: vkCreateWin32SurfaceKHR

namespace vondrel {

VkSurfaceKHR CreateNativeSurface(VkInstance instance, const NativeWindow& window) {
  Assert(instance != VK_NULL_HANDLE, {"surface", 5, 3}, "instance.Valid");
  VkWin32SurfaceCreateInfoKHR createInfo{};
  createInfo.sType = VK_STRUCTURE_TYPE_WIN32_SURFACE_CREATE_INFO_KHR;
  createInfo.hinstance = static_cast<HINSTANCE>(window.hinstance);
  createInfo.hwnd = static_cast<HWND>(window.hwnd);
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  (void)vkCreateWin32SurfaceKHR(instance, &createInfo, nullptr, &surface);
  return surface;
}

}  // namespace vondrel
