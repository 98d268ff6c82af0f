/*
 * Checks the Vulkan loader without a driver: the fixture replaces the global vkGetInstanceProcAddr
 * with a function that records each requested name, so loadExtension and loadVulkan are judged by
 * which commands they request and in what order. initVulkanApi runs once for the suite, and each
 * test restores the saved real pointer when it ends. Other tests check which extensions the loader
 * table holds on each platform, and that a library that cannot be opened fails without changing
 * vulkanLib.
 */
#include "core/vulkanapi.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/vulkanExtensions.hpp"
#include "support/expect_error.hpp"

namespace vondrel {
namespace {

// A stand-in for the loader's entry point: records every name asked for and answers a dummy command,
// so the loaders can be checked without a driver.
std::vector<std::string> askedNames;
VKAPI_ATTR void VKAPI_CALL dummyCommand() {}
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL fakeGetInstanceProcAddr(VkInstance, const char* name) {
  askedNames.emplace_back(name);
  return dummyCommand;
}

class VulkanLoader : public ::testing::Test {
 protected:
  // Runs once before any test, so SetUp has a real entry point to save.
  static void SetUpTestSuite() { initVulkanApi(); }

  // Saving before overwriting keeps the real pointer for TearDown; clearing the names lets each
  // test see only its own requests.
  void SetUp() override {
    real = vkGetInstanceProcAddr;
    vkGetInstanceProcAddr = fakeGetInstanceProcAddr;
    askedNames.clear();
  }
  void TearDown() override { vkGetInstanceProcAddr = real; }

  // True if the name was requested at least once.
  bool asked(const char* name) const { return std::count(askedNames.begin(), askedNames.end(), name) > 0; }

  VkInstance fakeInstance = reinterpret_cast<VkInstance>(uintptr_t{0x1000});
  PFN_vkGetInstanceProcAddr real = nullptr;
};

// real holds the entry point SetUp saved, so it is non-null only if initVulkanApi resolved it.
TEST_F(VulkanLoader, StartUpOpensTheLibraryAndResolvesTheGlobalCommands) {
  EXPECT_NE(vulkanLib, nullptr);
  EXPECT_NE(real, nullptr);
  EXPECT_NE(vkEnumerateInstanceVersion, nullptr);
  EXPECT_NE(vkEnumerateInstanceExtensionProperties, nullptr);
  EXPECT_NE(vkEnumerateInstanceLayerProperties, nullptr);
  EXPECT_NE(vkCreateInstance, nullptr);
}

// The size check rules out any loader beyond the core ones and this platform's, and the lists
// below name surface extensions of other platforms that must be absent.
TEST_F(VulkanLoader, TableHoldsTheRegistryAndThisPlatformsWindowSystemOnly) {
  EXPECT_EQ(EXTENSION_LOADERS.size(), vkloaders::CORE_EXTENSION_COUNT + PlatformExtensionLoaders().size());
  for (const char* name : {"VK_KHR_surface", "VK_KHR_swapchain", "VK_EXT_debug_utils"})
    EXPECT_TRUE(EXTENSION_LOADERS.contains(name)) << name;
  EXPECT_TRUE(EXTENSION_LOADERS.contains(std::string(REQUIRED_PLATFORM_EXTENSIONS[0])));
  for (const char* name : {"VK_KHR_wayland_surface", "VK_KHR_xcb_surface", "VK_KHR_android_surface",
                           "VK_EXT_metal_surface", "VK_KHR_portability_subset"})
    EXPECT_FALSE(EXTENSION_LOADERS.contains(name)) << name;
#ifdef _WIN32
  EXPECT_FALSE(EXTENSION_LOADERS.contains("VK_KHR_xlib_surface"));
  EXPECT_TRUE(EXTENSION_LOADERS.contains("VK_KHR_external_memory_win32"));
#else
  EXPECT_FALSE(EXTENSION_LOADERS.contains("VK_KHR_win32_surface"));
#endif
}

// Nulling the pointers first means a non-null value afterwards proves this call set them; the
// surface command being requested before the swapchain command shows the surface loader ran first.
TEST_F(VulkanLoader, SwapchainLoaderRunsTheSurfaceLoaderFirst) {
  vkCreateSwapchainKHR = nullptr;
  vkGetPhysicalDeviceSurfaceSupportKHR = nullptr;
  vkGetPhysicalDeviceSurfaceFormatsKHR = nullptr;
  vkGetPhysicalDeviceSurfacePresentModesKHR = nullptr;
  vkGetPhysicalDeviceSurfaceCapabilitiesKHR = nullptr;
  loadExtension(fakeInstance, "VK_KHR_swapchain");
  EXPECT_NE(vkCreateSwapchainKHR, nullptr);
  EXPECT_NE(vkQueuePresentKHR, nullptr);
  EXPECT_NE(vkGetPhysicalDeviceSurfaceSupportKHR, nullptr);
  EXPECT_NE(vkGetPhysicalDeviceSurfaceFormatsKHR, nullptr);
  EXPECT_NE(vkGetPhysicalDeviceSurfacePresentModesKHR, nullptr);
  EXPECT_NE(vkGetPhysicalDeviceSurfaceCapabilitiesKHR, nullptr);
  auto surface = std::find(askedNames.begin(), askedNames.end(), "vkGetPhysicalDeviceSurfaceSupportKHR");
  auto swapchain = std::find(askedNames.begin(), askedNames.end(), "vkCreateSwapchainKHR");
  EXPECT_LT(surface, swapchain);
}

TEST_F(VulkanLoader, PlatformSurfaceLoaderAlsoLoadsTheSurfaceCommands) {
  loadExtension(fakeInstance, REQUIRED_PLATFORM_EXTENSIONS[0]);
  EXPECT_TRUE(asked("vkDestroySurfaceKHR"));
#ifdef _WIN32
  EXPECT_TRUE(asked("vkCreateWin32SurfaceKHR"));
#else
  EXPECT_TRUE(asked("vkCreateXlibSurfaceKHR"));
#endif
}

// Names that differ by a suffix or by case, or that name an extension absent from the table,
// request nothing and do not throw.
TEST_F(VulkanLoader, UnknownExtensionNamesAreIgnored) {
  for (const char* name : {"", "VK_KHR_wayland_surface", "VK_KHR_swapchainX", "vk_khr_swapchain"}) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(loadExtension(fakeInstance, name));
    EXPECT_TRUE(askedNames.empty());
  }
}

// The commands resolved without an instance, and vkCreateSwapchainKHR, must not be requested.
TEST_F(VulkanLoader, LoadVulkanResolvesEveryVersionButLeavesTheGlobalCommands) {
  loadVulkan(fakeInstance);
  for (const char* name : {"vkCreateDevice", "vkQueueSubmit", "vkGetPhysicalDeviceFeatures2",
                           "vkCmdDrawIndirectCount", "vkCmdBeginRendering"})
    EXPECT_TRUE(asked(name)) << name;
  for (const char* name : {"vkGetInstanceProcAddr", "vkCreateInstance", "vkEnumerateInstanceVersion",
                           "vkEnumerateInstanceExtensionProperties", "vkEnumerateInstanceLayerProperties",
                           "vkCreateSwapchainKHR"})
    EXPECT_FALSE(asked(name)) << name;
  // Versions in order: 1.0's vkCreateDevice before 1.3's vkCmdBeginRendering.
  EXPECT_LT(std::find(askedNames.begin(), askedNames.end(), "vkCreateDevice"),
            std::find(askedNames.begin(), askedNames.end(), "vkCmdBeginRendering"));
}

// Uses no fixture; a library name that cannot be opened throws kind::Exception and leaves
// vulkanLib as it was.
TEST(VulkanLoaderStartUp, MissingLibraryStopsWithUnableToLoad) {
  void* before = vulkanLib;
  test::ExpectError([] { initVulkanApi("vondrel-no-such-vulkan-loader"); }, kind::Exception,
                       "Unable to load vulkan library");
  EXPECT_EQ(vulkanLib, before);
}

}  // namespace
}  // namespace vondrel
