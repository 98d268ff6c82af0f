// Engine test support: the one engine of a test process, started as a game starts it (on a private
// Xvfb natively, on the runner's display under Wine), with a debug messenger that records validation
// errors and without the audio thread; and the capture of the frames the renderer records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "engine.hpp"
#include "vulkan/buffer.hpp"
#include "vulkan/instance.hpp"

namespace vondrel::test {

// The engine of the process (a second window cannot be made), started on first use; its renderer is
// built on first use too, with the given pairs (later calls must pass the same) and the defaults.
Engine& SharedEngine();
Engine& SharedEngineWithRenderer(std::span<const ShaderPair> shaders, Vec4f clearColor);

// Fails the test when the debug messenger recorded a validation error.
void ExpectNoValidationError();

struct Rgba {
  int r, g, b, a;
};

// While it lives, every frame the renderer records is also copied into a host buffer; after
// RenderScene, Pixel reads the last frame (once the device is idle).
class FrameCapture {
 public:
  FrameCapture();
  ~FrameCapture();
  FrameCapture(const FrameCapture&) = delete;
  FrameCapture& operator=(const FrameCapture&) = delete;

  int frames() const { return frames_; }  // frames captured so far
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // The pixel at (x, y) of the last captured frame, as the window shows it (sRGB bytes).
  Rgba Pixel(uint32_t x, uint32_t y) const;
  // Every pixel of the last captured frame, row after row from the top (one wait for the device).
  std::vector<Rgba> Pixels() const;
  // The pixel at a clip-space position (-1 .. 1, y downwards).
  Rgba At(float x, float y) const;

 private:
  void record(VkCommandBuffer commandBuffer, const Swapchain& swapchain);

  Buffer pixels_;
  uint32_t width_ = 0, height_ = 0;
  int frames_ = 0;
};

// A linear colour channel (0 .. 1) as the sRGB byte a frame stores.
int SrgbByte(float linear);

// Whether two colours agree within a tolerance per channel; where names the check in the failure.
void ExpectColor(const Rgba& got, const Rgba& expected, const char* where, int tolerance = 3);

}  // namespace vondrel::test
