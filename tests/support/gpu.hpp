// GPU test support: the one window of the test process on a private display, and a fixture that
// starts the GPU as the engine does (instance with surface and debug messenger, best GPU, its drawing
// and presenting queue families, logical device) and fails the test on any validation error.
//
// On Linux this runs lavapipe under a private Xvfb; under Wine, the Windows backend on the display that
// scripts/test-windows provides. Validation is on through VK_INSTANCE_LAYERS (set by ctest; set here
// too when the environment has not set it).
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "platform/window.hpp"
#include "vulkan/device.hpp"
#include "vulkan/instance.hpp"
#include "vulkan/physicaldevice.hpp"

namespace vondrel::test {

inline constexpr uint32_t VULKAN_1_3 = VK_MAKE_API_VERSION(0, 1, 3, 0);

// The display of the test process and the Vulkan loader, started once: a private Xvfb natively (the
// runner's display under Wine), with the validation layer asked for; then the window module.
void StartDisplayAndLoader();

// The one window of the process (a second CreateWindow fails by design), made on first use together
// with the Vulkan loader.
const NativeWindow& SharedWindow();

class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override;     // instance, messenger, GPU, device; warnings to standard output
  void TearDown() override;  // destroys what SetUp made; fails on a recorded validation error

  VulkanInstance instance;
  DebugMessenger messenger;
  PhysicalDevice gpu;
  Device device;
  Queue queue;  // the first drawing queue
};

}  // namespace vondrel::test
