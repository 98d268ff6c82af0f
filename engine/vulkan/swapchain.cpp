// The swapchain. Creation builds into one record and, on every way out but success, destroys what
// that record already holds, so neither "none" nor a raised assertion leaks a GPU object.
#include "vulkan/swapchain.hpp"

#include <algorithm>
#include <limits>

#include "core/errors.hpp"
#include "core/log.hpp"
#include "vulkan/enumerate.hpp"
#include "vulkan/instance.hpp"
#include "vulkan/physicaldevice.hpp"

namespace vondrel {

// build reads these at each creation, so a change takes effect from the next CreateSwapchain or
// Recreate. readable adds transfer-source usage to the swapchain images.
SwapchainTestSwitches swapchainTestSwitches;

namespace {

// The largest timeout, so vkAcquireNextImageKHR waits for an image as long as it takes.
constexpr uint64_t NO_TIMEOUT = std::numeric_limits<uint64_t>::max();

void assertSwapchain(const Swapchain& swapchain, int line) {
  Assert(swapchain.device.vk != VK_NULL_HANDLE, {"swapchain", line, 3}, "swapchain.device.vk.Valid");
  Assert(swapchain.vk != VK_NULL_HANDLE, {"swapchain", line + 1, 3}, "swapchain.vk.Valid");
}

// An index into a list of that size, or the index error of the list.
uint32_t checkedIndex(uint32_t index, size_t size) {
  // An empty list raises its own error. Otherwise index 3 of a list of 3 raises an index error
  // naming the range 0 to 2.
  if (size == 0) RaiseIndexEmpty();
  if (index >= size) RaiseIndexError(index, 0, static_cast<int64_t>(size) - 1);
  return index;
}

// The slot of the frame in flight, whose fence and two semaphores are used together. It is checked
// against the fence count, which equals inFlightFrames after a successful build.
uint32_t currentFrame(const Swapchain& swapchain) {
  return checkedIndex(swapchain.currentInFlight, swapchain.queueFinishedFence.size());
}

// Destroys whatever the record holds, skipping what was never made: the clean-up of a creation that
// stopped half-way.
void destroyMade(Swapchain& s) {
  // build makes each view before its framebuffer, so a stop between the two leaves a view without
  // a framebuffer. Each list is therefore walked on its own.
  for (ImageView& view : s.framebufferViews)
    if (view.vk != VK_NULL_HANDLE) Destroy(view);
  for (Framebuffer& framebuffer : s.framebuffers) Destroy(framebuffer);
  if (s.msaaImage && s.msaaImage->vk != VK_NULL_HANDLE) Destroy(*s.msaaImage);
  if (s.msaaImageView && s.msaaImageView->vk != VK_NULL_HANDLE) Destroy(*s.msaaImageView);
  for (Fence& fence : s.queueFinishedFence)
    if (fence.vk != VK_NULL_HANDLE) Destroy(fence);
  for (Semaphore& semaphore : s.imageAvailableSemaphore)
    if (semaphore.vk != VK_NULL_HANDLE) Destroy(semaphore);
  for (Semaphore& semaphore : s.renderFinishedSemaphore)
    if (semaphore.vk != VK_NULL_HANDLE) Destroy(semaphore);
  if (s.vk != VK_NULL_HANDLE) vkDestroySwapchainKHR(s.device.vk, s.vk, nullptr);
  s.vk = VK_NULL_HANDLE;
}

// A swapchain image as an image record, for its view; its memory belongs to the swapchain.
VulkanImage swapchainImage(const Swapchain& s, VkImage image) {
  VulkanImage record;
  record.device = s.device;
  record.vk = image;
  record.width = s.dimension[0];
  record.height = s.dimension[1];
  record.depth = 4;
  record.format = s.surfaceFormat.format;
  record.usage = {VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT};
  return record;
}

// Everything of the creation after the surface checks; false when the driver refuses the swapchain.
bool build(Swapchain& s, const VkSurfaceCapabilitiesKHR& capabilities, uint32_t imageCount,
           VkPresentModeKHR presentMode, VkSwapchainKHR oldSwapchain) {
  const Device& device = s.device;
  VkSwapchainCreateInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  info.surface = device.physicalDevice.surface;
  info.minImageCount = imageCount;
  info.imageFormat = s.surfaceFormat.format;
  info.imageColorSpace = s.surfaceFormat.colorSpace;
  info.imageExtent = {s.dimension[0], s.dimension[1]};
  info.imageArrayLayers = 1;
  info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (swapchainTestSwitches.readable) info.imageUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = capabilities.currentTransform;
  info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  info.presentMode = presentMode;
  info.clipped = VK_TRUE;
  info.oldSwapchain = oldSwapchain;

  // The multisampled target is made before the swapchain, so a refusal below leaves it for
  // destroyMade to undo. One target serves every framebuffer.
  if (s.samples != VK_SAMPLE_COUNT_1_BIT) {
    s.msaaImage = CreateImage(device, s.dimension[0], s.dimension[1], 4, s.surfaceFormat.format, s.samples,
                              {VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT});
    s.msaaImageView = CreateImageView(*s.msaaImage);
  }

  // Passing oldSwapchain lets the driver hand over resources from the previous swapchain, which is
  // still the caller's to destroy.
  VkResult result = vkCreateSwapchainKHR(device.vk, &info, nullptr, &s.vk);
  RaisePendingDebugError("CreateSwapchain");
  if (result != VK_SUCCESS) {
    s.vk = VK_NULL_HANDLE;
    LogDebug("vkCreateSwapchainKHR returned ", static_cast<int64_t>(result));
    return false;
  }

  // The driver may give more images than minImageCount asked for; nFramebuffers records how many
  // it gave.
  std::vector<VkImage> images = Enumerate<VkImage>(
      [&](uint32_t* count, VkImage* data) { return vkGetSwapchainImagesKHR(device.vk, s.vk, count, data); });
  s.nFramebuffers = static_cast<uint32_t>(images.size());

  s.framebufferViews.reserve(images.size());
  s.framebuffers.reserve(images.size());
  for (VkImage image : images) {
    s.framebufferViews.push_back(CreateImageView(swapchainImage(s, image)));
    const ImageView noMsaa{};
    // The attachment order matches DescribeRenderPass. With multisampling, the shared multisampled
    // view is at 0 and this image's view is at 1 as the resolve target; otherwise this image's
    // view alone is at 0.
    std::vector<ImageView> attachments =
        FramebufferAttachments(s.samples, s.msaaImageView ? *s.msaaImageView : noMsaa, s.framebufferViews.back());
    s.framebuffers.push_back(CreateFramebuffer(device, s.renderPass, attachments, s.dimension));
  }

  // One fence and two semaphores per frame in flight, indexed by currentInFlight.
  for (uint32_t i = 0; i < s.inFlightFrames; ++i) {
    s.queueFinishedFence.push_back(CreateFence(device));
    s.imageAvailableSemaphore.push_back(CreateSemaphore(device));
    s.renderFinishedSemaphore.push_back(CreateSemaphore(device));
  }

  // If no queue can present, this raises after everything above is made, and the catch in
  // CreateSwapchain destroys it.
  std::optional<Queue> presentQueue = FirstPresentationQueue(device);
  Assert(presentQueue.has_value(), {"swapchain", 117, 5}, "device.FirstPresentationQueue().isSome",
         "No present queue found");
  s.presentQueue = *presentQueue;

  LogDebug("Created swapchain with: ", s.nFramebuffers, " framebuffers, ", s.inFlightFrames, " in-flight frames, ",
           s.dimension[0], "x", s.dimension[1]);
  return true;
}

}  // namespace

// >>pure choices

uint32_t SwapchainImageCount(uint32_t wished, const VkSurfaceCapabilitiesKHR& capabilities) {
  // Wished 2 with minimum 3 and maximum 8 gives 3, and wished 10 gives 8. A maximum of 0 means the
  // surface sets no upper limit.
  uint32_t count = std::max(wished, capabilities.minImageCount);
  if (capabilities.maxImageCount != 0) count = std::min(count, capabilities.maxImageCount);
  return count;
}

VkPresentModeKHR ChoosePresentMode(std::span<const VkPresentModeKHR> offered, bool vSync) {
  // Mailbox only when it is offered and vSync is off. Otherwise FIFO, which every surface must
  // support and which waits for the vertical blank.
  bool mailbox = std::find(offered.begin(), offered.end(), VK_PRESENT_MODE_MAILBOX_KHR) != offered.end();
  return mailbox && !vSync ? VK_PRESENT_MODE_MAILBOX_KHR : VK_PRESENT_MODE_FIFO_KHR;
}

std::optional<VkExtent2D> SwapchainExtent(const VkSurfaceCapabilitiesKHR& capabilities) {
  // A zero extent, as of a minimised window, means no swapchain can be made now. CreateSwapchain
  // then answers none before making anything.
  if (capabilities.currentExtent.width == 0 || capabilities.currentExtent.height == 0) return std::nullopt;
  return capabilities.currentExtent;
}

VkSampleCountFlagBits ChooseSampleCount(VkSampleCountFlags colorCounts, VkSampleCountFlags depthCounts,
                                        VkSampleCountFlagBits wanted) {
  // Keeps the counts that both colour and depth attachments support. With colour 1|2|4|8 and depth
  // 1|2|4, the search from 64 down stops at 4. Wanted 8 then gives 4 and wanted 2 gives 2, since
  // the flag values are ordered like the counts.
  const VkSampleCountFlags both = colorCounts & depthCounts;
  uint32_t highest = VK_SAMPLE_COUNT_1_BIT;
  for (uint32_t bit = VK_SAMPLE_COUNT_64_BIT; bit > VK_SAMPLE_COUNT_1_BIT; bit >>= 1) {
    if (both & bit) {
      highest = bit;
      break;
    }
  }
  return static_cast<VkSampleCountFlagBits>(std::min<uint32_t>(highest, wanted));
}

std::vector<ImageView> FramebufferAttachments(VkSampleCountFlagBits samples, const ImageView& msaaImageView,
                                              const ImageView& imageView) {
  if (samples == VK_SAMPLE_COUNT_1_BIT) return {imageView};
  return {msaaImageView, imageView};
}

// >>swapchain

std::optional<Swapchain> CreateSwapchain(const Device& device, VkRenderPass renderPass,
                                         VkSurfaceFormatKHR surfaceFormat, uint32_t inFlightFrames,
                                         VkSampleCountFlagBits samples, uint32_t nFramebuffers,
                                         VkSwapchainKHR oldSwapchain, bool vSync) {
  // All checks come before anything is made, so a failed assertion leaves nothing behind.
  Assert(device.vk != VK_NULL_HANDLE, {"swapchain", 46, 3}, "device.vk.Valid");
  Assert(device.physicalDevice.vk != VK_NULL_HANDLE, {"swapchain", 47, 3}, "device.physicalDevice.vk.Valid");
  Assert(renderPass != VK_NULL_HANDLE, {"swapchain", 48, 3}, "renderPass.Valid");
  Assert(inFlightFrames > 0, {"swapchain", 49, 3}, "inFlightFrames > 0");

  VkSurfaceCapabilitiesKHR capabilities = GetSurfaceCapabilities(device.physicalDevice);
  std::optional<VkExtent2D> extent = SwapchainExtent(capabilities);
  if (!extent) return std::nullopt;
  // Recreate passes the old nFramebuffers, so a recreated swapchain asks for at least as many
  // images as the old one received.
  uint32_t imageCount = SwapchainImageCount(nFramebuffers, capabilities);
  std::vector<VkPresentModeKHR> presentModes = GetSurfacePresentModes(device.physicalDevice);
  VkPresentModeKHR presentMode = ChoosePresentMode(presentModes, vSync);

  Swapchain swapchain;
  swapchain.device = device;
  swapchain.dimension = {extent->width, extent->height};
  swapchain.samples = samples;
  swapchain.renderPass = renderPass;
  swapchain.surfaceFormat = surfaceFormat;
  swapchain.inFlightFrames = inFlightFrames;
  swapchain.vSync = vSync;
  bool built = false;
  try {
    built = build(swapchain, capabilities, imageCount, presentMode, oldSwapchain);
  } catch (...) {
    destroyMade(swapchain);
    throw;
  }
  // A refusal answers none, like an unusable extent, but first destroys the multisampled target
  // made before the refusal.
  if (!built) {
    destroyMade(swapchain);
    return std::nullopt;
  }
  return swapchain;
}

bool AcquireNextFrame(Swapchain& swapchain) {
  assertSwapchain(swapchain, 128);
  const uint32_t frame = currentFrame(swapchain);
  // Waiting on this slot's fence ensures that the last submission using its semaphores has
  // finished before they are used again.
  Await(swapchain.queueFinishedFence[frame]);
  // A second image while the held one is never handed back could block for ever.
  if (swapchain.imageHeld) return false;
  VkResult result =
      vkAcquireNextImageKHR(swapchain.device.vk, swapchain.vk, NO_TIMEOUT, swapchain.imageAvailableSemaphore[frame].vk,
                            VK_NULL_HANDLE, &swapchain.currentFramebufferIndex);
  RaisePendingDebugError("AcquireNextFrame");
  // The fence is reset only once an image is in hand, so the submission in Swap signals it. On any
  // other result it stays signalled and the next Await returns at once.
  if (result == VK_SUCCESS) {
    Reset(swapchain.queueFinishedFence[frame]);
    return true;
  }
  // A suboptimal result still hands over an image; imageHeld records it so that the next call does
  // not acquire another.
  if (result == VK_SUBOPTIMAL_KHR) swapchain.imageHeld = true;
  return false;
}

const Framebuffer& CurrentFramebuffer(const Swapchain& swapchain) {
  // The index is the one set by the last AcquireNextFrame; the check turns an index out of range
  // into an index error.
  return swapchain.framebuffers[checkedIndex(swapchain.currentFramebufferIndex, swapchain.framebuffers.size())];
}

bool Swap(Swapchain& swapchain, const Queue& queue, VkCommandBuffer commandBuffer) {
  assertSwapchain(swapchain, 148);
  Assert(queue.vk != VK_NULL_HANDLE, {"swapchain", 150, 3}, "queue.vk.Valid");
  const uint32_t frame = currentFrame(swapchain);

  const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.waitSemaphoreCount = 1;
  // The commands wait for the image only where colour is written, matching the render pass's
  // external dependency. Earlier stages may run before the image is available.
  submit.pWaitSemaphores = &swapchain.imageAvailableSemaphore[frame].vk;
  submit.pWaitDstStageMask = &waitStage;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &commandBuffer;
  submit.signalSemaphoreCount = 1;
  submit.pSignalSemaphores = &swapchain.renderFinishedSemaphore[frame].vk;
  // The fence passed here is the one AcquireNextFrame awaits for this slot.
  VkResult submitted = vkQueueSubmit(queue.vk, 1, &submit, swapchain.queueFinishedFence[frame].vk);
  RaisePendingDebugError("Swap");
  // The fence was reset by the acquire: without this submission nothing would ever signal it.
  if (submitted != VK_SUCCESS) RaiseVulkanError("vkQueueSubmit", submitted);

  VkPresentInfoKHR present{};
  present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  present.waitSemaphoreCount = 1;
  // Presentation waits for the rendering to finish through the semaphore the submission signals.
  present.pWaitSemaphores = &swapchain.renderFinishedSemaphore[frame].vk;
  present.swapchainCount = 1;
  present.pSwapchains = &swapchain.vk;
  present.pImageIndices = &swapchain.currentFramebufferIndex;
  present.pResults = nullptr;
  VkResult presented = vkQueuePresentKHR(swapchain.presentQueue.vk, &present);
  RaisePendingDebugError("Swap");
  // Any result but success, suboptimal included, answers false.
  return presented == VK_SUCCESS;
}

std::optional<Swapchain> Recreate(const Swapchain& swapchain) {
  Assert(swapchain.vk != VK_NULL_HANDLE, {"swapchain", 174, 3}, "swapchain.vk.Valid");
  Assert(swapchain.device.vk != VK_NULL_HANDLE, {"swapchain", 175, 3}, "swapchain.device.vk.Valid");
  // The old handle goes in as oldSwapchain. The old record is left whole, for the caller to
  // destroy after the new one is made.
  return CreateSwapchain(swapchain.device, swapchain.renderPass, swapchain.surfaceFormat, swapchain.inFlightFrames,
                         swapchain.samples, swapchain.nFramebuffers, swapchain.vk, swapchain.vSync);
}

void Destroy(Swapchain& swapchain) {
  // Unlike destroyMade, which skips what was never made, this asserts every handle, so it is meant
  // for a swapchain that CreateSwapchain completed.
  Assert(swapchain.vk != VK_NULL_HANDLE, {"swapchain", 189, 3}, "swapchain.vk.Valid");
  for (ImageView& imageview : swapchain.framebufferViews) {
    Assert(imageview.vk != VK_NULL_HANDLE, {"swapchain", 191, 5}, "imageview.vk.Valid");
    Destroy(imageview);
  }
  for (Framebuffer& framebuffer : swapchain.framebuffers) {
    Assert(framebuffer.vk != VK_NULL_HANDLE, {"swapchain", 194, 5}, "framebuffer.vk.Valid");
    Destroy(framebuffer);
  }
  if (swapchain.msaaImage) {
    Destroy(*swapchain.msaaImage);
    Destroy(*swapchain.msaaImageView);
  }
  for (uint32_t i = 0; i < swapchain.inFlightFrames; ++i) {
    Assert(swapchain.queueFinishedFence[i].vk != VK_NULL_HANDLE, {"swapchain", 201, 5},
           "swapchain.queueFinishedFence[i].vk.Valid");
    Destroy(swapchain.queueFinishedFence[i]);
    Assert(swapchain.imageAvailableSemaphore[i].vk != VK_NULL_HANDLE, {"swapchain", 202, 5},
           "swapchain.imageAvailableSemaphore[i].vk.Valid");
    Destroy(swapchain.imageAvailableSemaphore[i]);
    Assert(swapchain.renderFinishedSemaphore[i].vk != VK_NULL_HANDLE, {"swapchain", 203, 5},
           "swapchain.renderFinishedSemaphore[i].vk.Valid");
    Destroy(swapchain.renderFinishedSemaphore[i]);
  }
  // The swapchain goes last, after the views and framebuffers made from its images.
  vkDestroySwapchainKHR(swapchain.device.vk, swapchain.vk, nullptr);
  swapchain.vk = VK_NULL_HANDLE;
}

}  // namespace vondrel
