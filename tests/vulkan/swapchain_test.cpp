// The swapchain's pure choices on synthetic surface and GPU facts: image count, present mode, extent,
// sample count and the attachments of each image's framebuffer; and the checks made before any driver
// call.
#include "vulkan/swapchain.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/expect_error.hpp"

namespace vondrel {
namespace {

// Builds surface capabilities with only the image-count limits and the current extent set; every
// other field is zero, so the choices under test can read nothing else.
VkSurfaceCapabilitiesKHR surface(uint32_t minImages, uint32_t maxImages, uint32_t width = 640, uint32_t height = 480) {
  VkSurfaceCapabilitiesKHR c{};
  c.minImageCount = minImages;
  c.maxImageCount = maxImages;
  c.currentExtent = {width, height};
  return c;
}

// SwapchainImageCount keeps the wish, raised to minImageCount and lowered to maxImageCount unless
// that is 0. For min 4, max 8, wish 3: 3 is below 4, so 4. For min 2, max 2, wish 3: capped to 2.
// For max 0, wish 9: no cap, so 9. A wish of 0 still yields the minimum, 1.
TEST(SwapchainChoice, ImageCountIsTheWishWithinTheSurfaceLimits) {
  struct Case {
    // count is the expected result for the three inputs before it.
    uint32_t minImages, maxImages, wished, count;
  };
  const Case cases[] = {
      {2, 3, 3, 3},                // the wish fits
      {4, 8, 3, 4},                // raised to the minimum
      {2, 0, 3, 3},                // maximum 0 sets no limit
      {1, 0, 9, 9}, {2, 2, 3, 2},  // capped at the maximum
      {3, 3, 3, 3},                // lavapipe under Xvfb
      {1, 2, 0, 1},                // Recreate of a swapchain that has no images yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("min " + std::to_string(c.minImages) + ", max " + std::to_string(c.maxImages) + ", wished " +
                 std::to_string(c.wished));
    EXPECT_EQ(SwapchainImageCount(c.wished, surface(c.minImages, c.maxImages)), c.count);
  }
}

// ChoosePresentMode returns mailbox only when it is listed and vSync is false; every other case
// gives FIFO, even when immediate is listed and even when the list is empty, so FIFO is returned
// without being offered.
TEST(SwapchainChoice, MailboxOnlyWhenOfferedAndVSyncIsOff) {
  using Modes = std::vector<VkPresentModeKHR>;
  const Modes xvfb = {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR,
                      VK_PRESENT_MODE_FIFO_RELAXED_KHR};
  const Modes noMailbox = {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_KHR};
  struct Case {
    const char* what;
    Modes offered;
    bool vSync;
    VkPresentModeKHR chosen;
  };
  const Case cases[] = {
      {"mailbox offered, vsync off", xvfb, false, VK_PRESENT_MODE_MAILBOX_KHR},
      {"mailbox offered, vsync on", xvfb, true, VK_PRESENT_MODE_FIFO_KHR},
      {"no mailbox, vsync off: immediate is not taken", noMailbox, false, VK_PRESENT_MODE_FIFO_KHR},
      {"no mailbox, vsync on", noMailbox, true, VK_PRESENT_MODE_FIFO_KHR},
      {"nothing listed", {}, false, VK_PRESENT_MODE_FIFO_KHR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChoosePresentMode(c.offered, c.vSync), c.chosen);
  }
}

// SwapchainExtent gives no value when either side of the current extent is 0, and otherwise
// returns the current extent unchanged.
TEST(SwapchainChoice, NoExtentForASurfaceWithoutArea) {
  struct Case {
    uint32_t width, height;
    bool some;
  };
  const Case cases[] = {{0, 0, false}, {0, 480, false}, {640, 0, false}, {1, 1, true}, {1280, 720, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::optional<VkExtent2D> extent = SwapchainExtent(surface(2, 3, c.width, c.height));
    ASSERT_EQ(extent.has_value(), c.some);
    if (extent) {
      EXPECT_EQ(extent->width, c.width);
      EXPECT_EQ(extent->height, c.height);
    }
  }
}

// ChooseSampleCount takes the highest count present in both the colour and the depth masks that
// does not exceed the wish. With colour 1|2|4|8|16, depth 1|2 and a wish of 8, the common counts
// are 1 and 2, so 2; with colour 1|2 and depth 1|4 only 1 is common, so 1 although 4 is wished.
TEST(SwapchainChoice, SampleCountIsTheHighestBothKindsAllowUpToTheWish) {
  constexpr VkSampleCountFlags ONE = VK_SAMPLE_COUNT_1_BIT, TWO = VK_SAMPLE_COUNT_2_BIT, FOUR = VK_SAMPLE_COUNT_4_BIT,
                               EIGHT = VK_SAMPLE_COUNT_8_BIT, SIXTEEN = VK_SAMPLE_COUNT_16_BIT;
  struct Case {
    const char* what;
    VkSampleCountFlags color, depth;
    VkSampleCountFlagBits wanted, chosen;
  };
  const Case cases[] = {
      {"lavapipe", ONE | FOUR, ONE | FOUR, VK_SAMPLE_COUNT_4_BIT, VK_SAMPLE_COUNT_4_BIT},
      {"more offered than wanted", ONE | TWO | FOUR | EIGHT, ONE | TWO | FOUR | EIGHT, VK_SAMPLE_COUNT_4_BIT,
       VK_SAMPLE_COUNT_4_BIT},
      {"fewer offered than wanted", ONE | TWO, ONE | TWO, VK_SAMPLE_COUNT_4_BIT, VK_SAMPLE_COUNT_2_BIT},
      {"depth limits colour", ONE | TWO | FOUR | EIGHT | SIXTEEN, ONE | TWO, VK_SAMPLE_COUNT_8_BIT,
       VK_SAMPLE_COUNT_2_BIT},
      {"colour limits depth", ONE | FOUR, ONE | TWO | FOUR | EIGHT, VK_SAMPLE_COUNT_8_BIT, VK_SAMPLE_COUNT_4_BIT},
      {"no common count above one", ONE | TWO, ONE | FOUR, VK_SAMPLE_COUNT_4_BIT, VK_SAMPLE_COUNT_1_BIT},
      {"one wanted", ONE | FOUR, ONE | FOUR, VK_SAMPLE_COUNT_1_BIT, VK_SAMPLE_COUNT_1_BIT},
      {"sixty-four", 0x7F, 0x7F, VK_SAMPLE_COUNT_64_BIT, VK_SAMPLE_COUNT_64_BIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChooseSampleCount(c.color, c.depth, c.wanted), c.chosen);
  }
}

// FramebufferAttachments gives only the swapchain image for one sample, and for more samples the
// multisampled view first, then the swapchain image.
TEST(SwapchainChoice, MultisampledFramebuffersTakeTheSharedImageFirst) {
  ImageView msaa, image;
  // Two distinct non-null values, so the order of the returned views can be told apart.
  msaa.vk = reinterpret_cast<VkImageView>(uintptr_t{0x10});
  image.vk = reinterpret_cast<VkImageView>(uintptr_t{0x20});

  std::vector<ImageView> single = FramebufferAttachments(VK_SAMPLE_COUNT_1_BIT, msaa, image);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].vk, image.vk);
  // Every count above one gives the same two-view layout.
  for (VkSampleCountFlagBits samples : {VK_SAMPLE_COUNT_2_BIT, VK_SAMPLE_COUNT_4_BIT, VK_SAMPLE_COUNT_8_BIT}) {
    SCOPED_TRACE(samples);
    std::vector<ImageView> two = FramebufferAttachments(samples, msaa, image);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].vk, msaa.vk);
    EXPECT_EQ(two[1].vk, image.vk);
  }
}

// Handles that are not null, for the checks that come before any driver call.
template <class Handle>
Handle fake(uintptr_t value = 1) {
  // Casts the integer straight to the handle type; the default of 1 is non-null, and callers pass
  // other values when they need to tell handles apart.
  return reinterpret_cast<Handle>(value);
}

// Both the logical and the physical handle are non-null, so a test can null exactly one and trip
// only its check.
Device fakeDevice() {
  Device device;
  device.vk = fake<VkDevice>();
  device.physicalDevice.vk = fake<VkPhysicalDevice>();
  return device;
}

Swapchain fakeSwapchain() {
  Swapchain swapchain;
  swapchain.device = fakeDevice();
  swapchain.vk = fake<VkSwapchainKHR>();
  return swapchain;
}

// Each case leaves one handle null, or passes zero frames in flight, and expects the assertion
// whose message names that condition. Device{} has both device handles null yet expects the
// device.vk message, so that check comes before the physical device one.
TEST(Swapchain, ChecksItsHandlesBeforeCallingTheDriver) {
  const VkSurfaceFormatKHR format{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  const VkRenderPass pass = fake<VkRenderPass>();
  // Every other argument is the same in all cases, so a case differs only in device, render pass
  // or frame count.
  auto create = [&](Device device, VkRenderPass renderPass, uint32_t inFlight) {
    return
        [=] { CreateSwapchain(device, renderPass, format, inFlight, VK_SAMPLE_COUNT_1_BIT, 3, VK_NULL_HANDLE, false); };
  };
  Device noPhysical = fakeDevice();
  noPhysical.physicalDevice.vk = VK_NULL_HANDLE;
  // noDevice keeps a valid swapchain handle and noHandle a valid device, so each trips only its
  // own check; valid passes both and lets Swap reach its queue check.
  Swapchain noDevice = fakeSwapchain();
  noDevice.device.vk = VK_NULL_HANDLE;
  Swapchain noHandle = fakeSwapchain();
  noHandle.vk = VK_NULL_HANDLE;
  Swapchain valid = fakeSwapchain();

  const std::pair<std::function<void()>, std::string> cases[] = {
      {create(Device{}, pass, 2), "swapchain(46, 3) `device.vk.Valid` "},
      {create(noPhysical, pass, 2), "swapchain(47, 3) `device.physicalDevice.vk.Valid` "},
      {create(fakeDevice(), VK_NULL_HANDLE, 2), "swapchain(48, 3) `renderPass.Valid` "},
      {create(fakeDevice(), pass, 0), "swapchain(49, 3) `inFlightFrames > 0` "},
      {[&] { AcquireNextFrame(noDevice); }, "swapchain(128, 3) `swapchain.device.vk.Valid` "},
      {[&] { AcquireNextFrame(noHandle); }, "swapchain(129, 3) `swapchain.vk.Valid` "},
      {[&] { Swap(noDevice, Queue{}, VK_NULL_HANDLE); }, "swapchain(148, 3) `swapchain.device.vk.Valid` "},
      {[&] { Swap(noHandle, Queue{}, VK_NULL_HANDLE); }, "swapchain(149, 3) `swapchain.vk.Valid` "},
      {[&] { Swap(valid, Queue{}, VK_NULL_HANDLE); }, "swapchain(150, 3) `queue.vk.Valid` "},
      {[&] { Recreate(noHandle); }, "swapchain(174, 3) `swapchain.vk.Valid` "},
      {[&] { Recreate(noDevice); }, "swapchain(175, 3) `swapchain.device.vk.Valid` "},
      {[&] { Destroy(noHandle); }, "swapchain(189, 3) `swapchain.vk.Valid` "},
  };
  for (const auto& [body, message] : cases) {
    SCOPED_TRACE(message);
    test::ExpectAssertion(body, message);
  }
}

TEST(Swapchain, IndexesOutsideTheListsAreIndexErrors) {
  // The frame in flight selects the fence and semaphores; it is checked before any wait.
  Swapchain frames = fakeSwapchain();
  // A fresh fakeSwapchain has no fences, so the frame index check fails on the empty container.
  test::ExpectError([&] { AcquireNextFrame(frames); }, kind::IndexDefect,
                    "index out of bounds, the container is empty");
  // Two fences make the valid range 0 .. 1, so currentInFlight 2 is one past the end.
  frames.queueFinishedFence.resize(2);
  frames.currentInFlight = 2;
  test::ExpectError([&] { AcquireNextFrame(frames); }, kind::IndexDefect, "index 2 not in 0 .. 1");
  Queue queue;
  // A non-null queue lets Swap pass its handle checks and reach the same frame index check.
  queue.vk = fake<VkQueue>();
  test::ExpectError([&] { Swap(frames, queue, fake<VkCommandBuffer>()); }, kind::IndexDefect, "index 2 not in 0 .. 1");

  // The image acquired last selects the framebuffer.
  Swapchain swapchain = fakeSwapchain();
  test::ExpectError([&] { CurrentFramebuffer(swapchain); }, kind::IndexDefect,
                    "index out of bounds, the container is empty");
  // Three framebuffers give indexes 0 .. 2; only the last gets a handle, 7, so the result shows
  // the framebuffer at currentFramebufferIndex is the one returned.
  swapchain.framebuffers.resize(3);
  swapchain.framebuffers[2].vk = fake<VkFramebuffer>(7);
  swapchain.currentFramebufferIndex = 2;
  EXPECT_EQ(CurrentFramebuffer(swapchain).vk, fake<VkFramebuffer>(7));
  swapchain.currentFramebufferIndex = 3;
  test::ExpectError([&] { CurrentFramebuffer(swapchain); }, kind::IndexDefect, "index 3 not in 0 .. 2");
}

// CreateFramebuffer checks the device, then the render pass, then each attachment; the second
// attachment keeps a null view, so it fails only once the first two checks pass.
TEST(Framebuffer, ChecksItsHandlesBeforeCallingTheDriver) {
  ImageView valid, invalid;
  valid.vk = fake<VkImageView>();
  const Vec2U32 size{{4, 4}};
  std::vector<ImageView> attachments = {valid, invalid};
  test::ExpectAssertion([&] { CreateFramebuffer(Device{}, fake<VkRenderPass>(), attachments, size); },
                        "framebuffer(13, 3) `device.vk.Valid` ");
  test::ExpectAssertion([&] { CreateFramebuffer(fakeDevice(), VK_NULL_HANDLE, attachments, size); },
                        "framebuffer(14, 3) `renderpass.Valid` ");
  test::ExpectAssertion([&] { CreateFramebuffer(fakeDevice(), fake<VkRenderPass>(), attachments, size); },
                        "framebuffer(21, 5) `a.vk.Valid` ");
}

}  // namespace
}  // namespace vondrel
