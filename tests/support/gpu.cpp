// GPU test support: shared window and the started-GPU fixture.
#include "support/gpu.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include "core/log.hpp"
#include "core/vulkanapi.hpp"
#include "support/xvfb.hpp"

namespace vondrel::test {

void StartDisplayAndLoader() {
  static const bool started = [] {
    static Xvfb xvfb;
    if (!xvfb.running()) ADD_FAILURE() << "Xvfb: " << xvfb.error();
#ifndef _WIN32
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 0);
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
