// The swapchain of the window's surface: its images with their views and framebuffers, the shared
// multisampled colour image when drawing with more than one sample, and per frame in flight one fence
// and two semaphores. The renderer acquires an image, records into its framebuffer, submits and
// presents, and re-creates the swapchain when acquiring or presenting fails.
//
// Fences: a frame's fence is reset only once an image was acquired for it, and every reset is followed
// by the submission that signals it again (Swap). So a failed acquire or a failed re-creation never
// leaves a fence that nothing will signal, and waiting on it again returns at once.
//
// The choices of image count, present mode, extent and sample count are pure functions over the
// surface's and the GPU's facts.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/vector.hpp"
#include "core/vulkanapi.hpp"
#include "vulkan/device.hpp"
#include "vulkan/framebuffer.hpp"
#include "vulkan/image.hpp"
#include "vulkan/syncing.hpp"

namespace vondrel {

struct Swapchain {
  Device device;
  VkSwapchainKHR vk = VK_NULL_HANDLE;
  Vec2U32 dimension{};                   // of the images: the surface's current extent at creation
  uint32_t nFramebuffers = 0;            // the number of swapchain images
  uint32_t currentInFlight = 0;          // the frame in flight being recorded; the renderer advances it
  uint32_t currentFramebufferIndex = 0;  // the image acquired last
  VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
  std::optional<VulkanImage> msaaImage;            // only when samples is not 1
  std::optional<ImageView> msaaImageView;          // its view
  std::vector<ImageView> framebufferViews;         // one per swapchain image
  std::vector<Framebuffer> framebuffers;           // one per swapchain image
  std::vector<Fence> queueFinishedFence;           // one per frame in flight
  std::vector<Semaphore> imageAvailableSemaphore;  // one per frame in flight
  std::vector<Semaphore> renderFinishedSemaphore;  // one per frame in flight
  VkRenderPass renderPass = VK_NULL_HANDLE;        // the framebuffers belong to it
  VkSurfaceFormatKHR surfaceFormat{};
  uint32_t inFlightFrames = 0;
  Queue presentQueue;
  bool vSync = false;
  // An acquire answered "suboptimal": an image is held and the current frame's image-available
  // semaphore is signalled, with nothing to consume either. Such a swapchain acquires nothing more.
  bool imageHeld = false;
};

// >>test switches

struct SwapchainTestSwitches {
  bool readable = false;  // swapchain images also get VK_IMAGE_USAGE_TRANSFER_SRC_BIT, so tests can read frames back
};
extern SwapchainTestSwitches swapchainTestSwitches;

// >>pure choices

// The wished count, at least the surface's minimum, at most its maximum when that is not 0.
uint32_t SwapchainImageCount(uint32_t wished, const VkSurfaceCapabilitiesKHR& capabilities);

// Mailbox when offered and vSync is off; otherwise FIFO (which every surface offers).
VkPresentModeKHR ChoosePresentMode(std::span<const VkPresentModeKHR> offered, bool vSync);

// The surface's current extent, or none when it has no area (a minimised or zero-sized window).
std::optional<VkExtent2D> SwapchainExtent(const VkSurfaceCapabilitiesKHR& capabilities);

// The sample count to draw with: the highest count the GPU supports both for colour and for depth
// framebuffers (the two limits ANDed), but not more than wanted. 1 when they share none.
VkSampleCountFlagBits ChooseSampleCount(VkSampleCountFlags colorCounts, VkSampleCountFlags depthCounts,
                                        VkSampleCountFlagBits wanted);

// The attachments of the framebuffer of one swapchain image: [imageView] with one sample, else
// [msaaImageView, imageView] (the resolve target second, as the render pass orders them).
std::vector<ImageView> FramebufferAttachments(VkSampleCountFlagBits samples, const ImageView& msaaImageView,
                                              const ImageView& imageView);

// >>swapchain

// Asserts "swapchain(46, 3) `device.vk.Valid` ", "swapchain(47, 3) `device.physicalDevice.vk.Valid` ",
// "swapchain(48, 3) `renderPass.Valid` " and "swapchain(49, 3) `inFlightFrames > 0` ". None when the
// surface has no area (nothing is made) or vkCreateSwapchainKHR fails (what was made is destroyed).
// A device without a presenting queue fails "swapchain(117, 5) `device.FirstPresentationQueue().isSome`
// No present queue found", after destroying what was made.
std::optional<Swapchain> CreateSwapchain(const Device& device, VkRenderPass renderPass,
                                         VkSurfaceFormatKHR surfaceFormat, uint32_t inFlightFrames,
                                         VkSampleCountFlagBits samples, uint32_t nFramebuffers,
                                         VkSwapchainKHR oldSwapchain, bool vSync);

// Waits for the current frame's fence, then acquires the next image into currentFramebufferIndex.
// True only for VK_SUCCESS, which also resets the fence; any other result (suboptimal and out-of-date
// included) answers false and leaves the fence signalled.
bool AcquireNextFrame(Swapchain& swapchain);

// The framebuffer of the image acquired last; an index outside the list is an index error.
const Framebuffer& CurrentFramebuffer(const Swapchain& swapchain);

// Submits the recorded command buffer (waiting for the image at the colour-output stage, signalling
// the frame's fence) and presents the image. True when presenting answered VK_SUCCESS (suboptimal is
// false). A refused submission raises "Vulkan error: vkQueueSubmit returned <code>": its fence would
// never be signalled. Does not advance currentInFlight.
bool Swap(Swapchain& swapchain, const Queue& queue, VkCommandBuffer commandBuffer);

// A new swapchain with the same settings, this one's image count as the wish and this one as the old
// swapchain. This one stays as it is; the caller destroys it once the device is idle.
std::optional<Swapchain> Recreate(const Swapchain& swapchain);

// Destroys the views, the framebuffers, the multisampled image and its view, the fences and
// semaphores, and the swapchain, in that order.
void Destroy(Swapchain& swapchain);

}  // namespace vondrel
