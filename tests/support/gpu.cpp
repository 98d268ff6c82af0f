// GPU test support: shared window and the started-GPU fixture.
#include "support/gpu.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include "core/log.hpp"
#include "core/vulkanapi.hpp"
#include "support/xvfb.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define VONDREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VONDREL_ASAN 1
#endif
#endif

#ifdef VONDREL_ASAN
// The software driver leaks 112 bytes per Vulkan instance, and the loader unloads it before
// LeakSanitizer looks, so the report could not name it. SharedWindow keeps it loaded, so that the
// suppression in support/lsan.supp (scripts/test-sanitizers) finds its name.
#include <dlfcn.h>
#endif

namespace vondrel::test {

void StartDisplayAndLoader() {
  static const bool started = [] {
    static Xvfb xvfb;
    if (!xvfb.running()) ADD_FAILURE() << "Xvfb: " << xvfb.error();
#ifndef _WIN32
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 0);
#endif
#ifdef VONDREL_ASAN
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
#endif
    initVulkanApi();
    InitWindowModule();
    return true;
  }();
  (void)started;
}

const NativeWindow& SharedWindow() {
  static const NativeWindow window = [] {
    StartDisplayAndLoader();
    return CreateWindow("vondrel gpu test");
  }();
  return window;
}

void GpuTest::SetUp() {
  const NativeWindow& window = SharedWindow();
  SetLogFilter(LogLevel::lvlWarn);
  AddConsoleLogger(stdout);
  instance = CreateInstance(window, VULKAN_1_3, std::vector<std::string>{"VK_EXT_debug_utils"}, {},
                            "defaultVulkanInstance", "defaultEngine");
  messenger = CreateDebugMessenger(instance);
  gpu = FilterBestGraphics(GetPhysicalDevices(instance));
  device = CreateDevice(instance, gpu, {}, FilterForGraphicsPresentationQueues(gpu));
  std::optional<Queue> graphics = FirstGraphicsQueue(device);
  ASSERT_TRUE(graphics.has_value());
  queue = *graphics;
}

void GpuTest::TearDown() {
  if (device.vk) {
    vkDeviceWaitIdle(device.vk);
    DestroyDevice(device);
  }
  if (messenger.messenger) DestroyDebugMessenger(messenger);
  if (instance.vk) DestroyInstance(instance);
  RemoveConsoleLogger();
  EXPECT_FALSE(DebugErrorPending());
  RaisePendingDebugError("test end");
}

}  // namespace vondrel::test
