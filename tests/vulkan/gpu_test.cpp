// GPU tests on the real driver: on Linux lavapipe under a private Xvfb, under Wine the Windows backend
// on the display scripts/test-windows provides. Validation is on (VK_INSTANCE_LAYERS, set here when the
// environment has not set it); every test also runs a debug messenger and fails on any error message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/log.hpp"
#include "platform/window.hpp"
#include "vulkan/device.hpp"
#include "support/expect_error.hpp"
#include "vulkan/instance.hpp"
#include "support/log_capture.hpp"
#include "vulkan/physicaldevice.hpp"
#include "support/gpu.hpp"

namespace vondrel {
namespace {

using Names = std::vector<std::string>;

using test::SharedWindow;
using test::VULKAN_1_3;

class Gpu : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedWindow();
    SetLogFilter(LogLevel::lvlWarn);
    AddConsoleLogger(stdout);
  }
  void TearDown() override {
    if (device.vk) DestroyDevice(device);
    if (messenger.messenger) DestroyDebugMessenger(messenger);
    if (instance.vk) DestroyInstance(instance);
    RemoveConsoleLogger();
    EXPECT_FALSE(DebugErrorPending());
    RaisePendingDebugError("test end");
  }

  // The engine's start-up instance, plus the debug-utils extension for the messenger.
  void createInstance(Names layers = {}) {
    instance = CreateInstance(SharedWindow(), VULKAN_1_3, Names{"VK_EXT_debug_utils"}, layers,
                              "defaultVulkanInstance", "defaultEngine");
    messenger = CreateDebugMessenger(instance);
  }

  VulkanInstance instance;
  DebugMessenger messenger;
  Device device;
};

TEST_F(Gpu, StartUpChoosesTheSoftwareGpuAndCreatesItsQueue) {
  createInstance();
  ASSERT_NE(instance.vk, nullptr);
  ASSERT_NE(instance.surface, VK_NULL_HANDLE);
  EXPECT_NE(vkCreateDevice, nullptr);
  EXPECT_NE(vkGetPhysicalDeviceSurfaceSupportKHR, nullptr);

  std::vector<PhysicalDevice> gpus = GetPhysicalDevices(instance);
  ASSERT_FALSE(gpus.empty());
  PhysicalDevice gpu = FilterBestGraphics(gpus);
  EXPECT_EQ(gpu.name.rfind("llvmpipe", 0), 0u) << gpu.name;
  EXPECT_EQ(gpu.devicetype, VK_PHYSICAL_DEVICE_TYPE_CPU);
  EXPECT_EQ(gpu.surface, instance.surface);
  EXPECT_EQ(rateGraphics(gpu), 1.0);
  EXPECT_GE(gpu.properties.apiVersion, VULKAN_1_3);
  EXPECT_EQ(gpu.features.sType, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);

  std::vector<QueueFamily> families = FilterForGraphicsPresentationQueues(gpu);
  ASSERT_EQ(families.size(), 1u);
  EXPECT_EQ(families[0].index, 0u);
  EXPECT_TRUE(CanDoGraphics(families[0]));

  // The family passed twice still yields one queue.
  families.push_back(families[0]);
  device = CreateDevice(instance, gpu, {}, families);
  ASSERT_NE(device.vk, nullptr);
  ASSERT_EQ(device.queues.size(), 1u);
  std::optional<Queue> graphics = FirstGraphicsQueue(device);
  std::optional<Queue> present = FirstPresentationQueue(device);
  ASSERT_TRUE(graphics && present);
  EXPECT_NE(graphics->vk, nullptr);
  EXPECT_EQ(graphics->vk, present->vk);
  EXPECT_TRUE(graphics->graphics && graphics->presentation);
  EXPECT_NE(vkCreateSwapchainKHR, nullptr);
  EXPECT_EQ(vkQueueWaitIdle(graphics->vk), VK_SUCCESS);

  // The surface questions of the render pass and the swapchain.
  std::vector<VkSurfaceFormatKHR> formats = GetSurfaceFormats(gpu);
  EXPECT_EQ(FilterSurfaceFormat(formats, VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR).format,
            VK_FORMAT_B8G8R8A8_SRGB);
  EXPECT_GE(GetSurfaceCapabilities(gpu).minImageCount, 1u);
  EXPECT_FALSE(GetSurfacePresentModes(gpu).empty());
}

TEST_F(Gpu, InstanceExtensionsAndLayers) {
  Names extensions = GetInstanceExtensions();
  for (const char* name : {"VK_KHR_surface", "VK_EXT_debug_utils"})
    EXPECT_NE(std::find(extensions.begin(), extensions.end(), name), extensions.end()) << name;
  test::ExpectError(
      [] {
        CreateInstance(SharedWindow(), VULKAN_1_3, Names{"VK_KHR_no_such_extension"}, {}, "a", "e");
      },
      kind::AssertionDefect, "instance(56, 5) `i in GetInstanceExtensions()` VK_KHR_no_such_extension");

  // A wished layer that is not installed is dropped; the debug line names what was enabled.
  std::string log = test::CaptureLog(LogLevel::lvlDebug, [&] { createInstance(Names{"VK_LAYER_VONDREL_missing"}); });
  EXPECT_NE(log.find("DEBUG Enabled layers: []\n"), std::string::npos) << log;
  EXPECT_NE(instance.vk, nullptr);
  DestroyDebugMessenger(messenger);
  DestroyInstance(instance);
  EXPECT_EQ(test::CaptureLog(LogLevel::lvlWarn, [&] { createInstance(Names{"VK_LAYER_VONDREL_missing"}); }), "");
}

// An error message reaches the callback inside the driver; the call returns normally and the error is
// raised afterwards, in our own frames.
TEST_F(Gpu, DebugErrorIsRaisedAfterTheVulkanCallReturns) {
  createInstance();
  ASSERT_NE(vkSubmitDebugUtilsMessageEXT, nullptr);
  VkDebugUtilsMessengerCallbackDataEXT data{};
  data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
  data.pMessage = "injected by the test";
  std::string log = test::CaptureLog(LogLevel::lvlWarn, [&] {
    vkSubmitDebugUtilsMessageEXT(instance.vk, VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT,
                                 VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT, &data);
  });
  EXPECT_EQ(log, "ERROR {General}: injected by the test\n");
  test::ExpectError([] { RaisePendingDebugError("vkSubmitDebugUtilsMessageEXT"); }, kind::Exception,
                    "vkSubmitDebugUtilsMessageEXT\n{General}: injected by the test");
}

// The shared fixture that the other GPU tests start from.
using StartedGpu = test::GpuTest;

TEST_F(StartedGpu, HasADrawingQueue) {
  ASSERT_NE(queue.vk, nullptr);
  EXPECT_TRUE(queue.graphics);
  EXPECT_EQ(vkQueueWaitIdle(queue.vk), VK_SUCCESS);
}

}  // namespace
}  // namespace vondrel
