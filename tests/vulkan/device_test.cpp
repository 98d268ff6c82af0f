/*
 * Checks the device set-up helpers without a GPU: which extensions get enabled, how repeated queue
 * families collapse to one queue each, which preconditions CreateDevice asserts, and how the first
 * graphics and presentation queues are picked. Instances, physical devices and devices carry fake
 * non-null handles from fakeHandle, so the handle-validity assertions see a set handle. The queue
 * tests fill Device::queues directly through deviceWith instead of creating a device.
 */
#include "vulkan/device.hpp"

#include <gtest/gtest.h>

#include "support/expect_error.hpp"

namespace vondrel {
namespace {

// Builds a queue family that carries only an index; the tests here compare families by index
// alone.
QueueFamily family(uint32_t index) {
  QueueFamily f;
  f.index = index;
  return f;
}

template <class Handle>
Handle fakeHandle() {
  // Turns a fixed non-zero integer into a handle of any pointer-typed Vulkan kind, so a record
  // looks created without any driver.
  return reinterpret_cast<Handle>(uintptr_t{0x1000});
}

TEST(DeviceSetUp, ExtensionsAreTheCallersThenSwapchain) {
  using Names = std::vector<std::string>;
  // The swapchain extension is added even when the caller asks for none, and it always goes after
  // the caller's names.
  EXPECT_EQ(DeviceExtensionsToEnable(Names{}), (Names{"VK_KHR_swapchain"}));
  EXPECT_EQ(DeviceExtensionsToEnable(Names{"VK_KHR_maintenance1"}), (Names{"VK_KHR_maintenance1", "VK_KHR_swapchain"}));
}

TEST(DeviceSetUp, OneQueuePerDistinctFamily) {
  // Each pair is the family indices given and the indices expected back: duplicates are dropped
  // and the result is ordered by index, so {2, 0, 2} yields {0, 2}.
  const std::pair<std::vector<uint32_t>, std::vector<uint32_t>> cases[] = {
      {{0}, {0}}, {{0, 2}, {0, 2}}, {{0, 0}, {0}}, {{2, 0, 2}, {0, 2}}};
  for (const auto& [given, expected] : cases) {
    std::vector<QueueFamily> families;
    for (uint32_t i : given) families.push_back(family(i));
    std::vector<uint32_t> got;
    for (const QueueFamily& f : DistinctFamilies(families)) got.push_back(f.index);
    EXPECT_EQ(got, expected);
  }
}

TEST(DeviceSetUp, PreconditionsFailTheirAssertions) {
  VulkanInstance instance{fakeHandle<VkInstance>(), fakeHandle<VkSurfaceKHR>()};
  PhysicalDevice gpu;
  gpu.vk = fakeHandle<VkPhysicalDevice>();
  std::vector<QueueFamily> families{family(0)};
  // Each call breaks exactly one precondition (an unset instance, an unset physical device or an
  // empty family list) while the other arguments stay valid, so the expected assertion is the one
  // that fires.
  test::ExpectError([&] { CreateDevice(VulkanInstance{}, gpu, {}, families); }, kind::AssertionDefect,
                    "device(30, 3) `instance.vk.Valid` ");
  test::ExpectError([&] { CreateDevice(instance, PhysicalDevice{}, {}, families); }, kind::AssertionDefect,
                    "device(31, 3) `physicalDevice.vk.Valid` ");
  test::ExpectError([&] { CreateDevice(instance, gpu, {}, {}); }, kind::AssertionDefect,
                    "device(32, 3) `queueFamilies.len > 0` ");
}

// Each entry is a family index with its graphics and presentation flags; the queue is stored under
// its family index.
Device deviceWith(std::vector<std::pair<uint32_t, std::pair<bool, bool>>> queues) {
  Device d;
  d.vk = fakeHandle<VkDevice>();
  for (auto [index, caps] : queues) {
    Queue q;
    q.family = family(index);
    q.graphics = caps.first;
    q.presentation = caps.second;
    d.queues.emplace(index, q);
  }
  return d;
}

TEST(DeviceQueues, FirstGraphicsAndFirstPresentationByFamilyIndex) {
  Device both = deviceWith({{0, {true, true}}});
  ASSERT_TRUE(FirstGraphicsQueue(both));
  ASSERT_TRUE(FirstPresentationQueue(both));
  EXPECT_EQ(FirstGraphicsQueue(both)->family.index, 0u);
  EXPECT_EQ(FirstPresentationQueue(both)->family.index, 0u);

  // The families are given out of order; family 3 also has both capabilities, yet 0 wins for
  // graphics and 2 for presentation, so the pick goes by lowest family index, not insertion order.
  Device split = deviceWith({{2, {false, true}}, {0, {true, false}}, {3, {true, true}}});
  EXPECT_EQ(FirstGraphicsQueue(split)->family.index, 0u);
  EXPECT_EQ(FirstPresentationQueue(split)->family.index, 2u);

  Device noGraphics = deviceWith({{1, {false, true}}});
  EXPECT_FALSE(FirstGraphicsQueue(noGraphics));
  EXPECT_TRUE(FirstPresentationQueue(noGraphics));
}

TEST(DeviceQueues, AssertTheDevice) {
  // A default Device has no handle, so both lookups fail their validity assertion before any queue
  // is searched.
  test::ExpectError([] { FirstGraphicsQueue(Device{}); }, kind::AssertionDefect, "device(94, 3) `device.vk.Valid` ");
  test::ExpectError([] { FirstPresentationQueue(Device{}); }, kind::AssertionDefect,
                    "device(100, 3) `device.vk.Valid` ");
}

}  // namespace
}  // namespace vondrel
