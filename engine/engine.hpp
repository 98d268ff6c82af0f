// The engine object: the one record through which a game drives everything below it. InitEngine opens
// the window, creates the Vulkan instance and device and starts the audio thread; InitRenderer builds
// the renderer with the game's shader pairs and the engine's three defaults; LoadScene and UnloadScene
// move a scene onto and off the GPU; UpdateInputs and RenderScene are the two calls of every frame.
//
// Main thread only; the audio thread touches nothing here. At a normal end ShutdownEngine stops the
// audio thread, which closes the sound output, and destroys the GPU objects; the window and Steam are
// left to the end of the process, which releases them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/vector.hpp"
#include "core/vulkanapi.hpp"
#include "platform/window.hpp"
#include "renderer.hpp"
#include "scene.hpp"
#include "vulkan/device.hpp"
#include "vulkan/instance.hpp"
#include "vulkan/renderpass.hpp"

namespace vondrel {

// RenderScene with showFps measures this many frames, then shows their minimum, median and maximum.
inline constexpr size_t FRAME_TIME_COUNT = 199;

struct Engine {
  std::string name;  // the application name; also the window title
  bool showFps = false;
  Device device;
  VulkanInstance instance;
  NativeWindow window;
  std::optional<Renderer> renderer;                         // empty until InitRenderer
  bool fullscreen = false;                                  // the last value given to the Fullscreen setter
  std::array<int64_t, FRAME_TIME_COUNT> lastNFrameTimes{};  // nanoseconds
  size_t lastNFrameTimesIndex = 0;                          // the next slot to write
};

// >>default shaders

// The engine's own pairs: "empty shader" for EMPTY_MATERIAL, "panel shader" for PANEL_MATERIAL_TYPE,
// "font shader" for TEXT_MATERIAL_TYPE. The font shader has 16 atlas slots, so a scene holds at most
// 16 texts (more than any driver's guaranteed 16 samplers per stage would not make a pipeline).
const ShaderPair& EmptyShaderPair();
const ShaderPair& PanelShaderPair();
const ShaderPair& FontShaderPair();

// The given pairs, then each default pair whose material type no given pair has: empty, panel, text.
std::vector<ShaderPair> WithDefaultShaders(std::span<const ShaderPair> shaders);

// >>test switches

struct EngineTestSwitches {
  // Tests without a sound device leave the audio thread out: on ALSA's null device it would spin.
  bool startAudio = true;
};
extern EngineTestSwitches engineTestSwitches;

// >>start-up

// Prints "Set log level to lvlWarn" and sets the log filter to warnings, tries Steam and prints
// "Starting with Steam" or "Starting without Steam", opens the window titled name, creates the
// instance (extra extensions without duplicates), chooses the GPU and creates the device, and starts
// the audio thread. Errors of these steps pass through unchanged.
Engine InitEngine(std::string_view name, bool showFps, uint32_t apiVersion, std::span<const std::string> extensions);

// Builds the renderer with WithDefaultShaders(shaders). A second call fails "engine(120, 3)".
void InitRenderer(Engine& engine, std::span<const ShaderPair> shaders, Vec4f clearColor, bool backFaceCulling,
                  bool vSync, int inFlightFrames, VkSampleCountFlagBits samples);

// >>accessors

// The highest sample count the GPU supports for colour and depth framebuffers alike, at most wanted.
VkSampleCountFlagBits MaxFramebufferSampleCount(const Engine& engine, VkSampleCountFlagBits wanted);
VkPhysicalDeviceLimits Limits(const Engine& engine);
NativeWindow GetWindow(const Engine& engine);
void HideSystemCursor(const Engine& engine);
// Width / height of the window's current size, divided in double precision.
float GetAspectRatio(const Engine& engine);
bool Fullscreen(const Engine& engine);
// Switches the window only when the value changes.
void Fullscreen(Engine& engine, bool enable);

// >>scenes and frames

// Sets the scene up on the GPU with all its data uploaded, the device idle before and after; adds the
// shader global "aspect_ratio". Fails "engine(144, 3)" without renderer, "engine(145, 3)" when loaded.
void LoadScene(Engine& engine, const Scene& scene);
// Frees the scene's GPU data. Without a renderer: "UnpackDefect".
void UnloadScene(Engine& engine, const Scene& scene);

// Pumps the window's events into the input state; false once the window was closed.
bool UpdateInputs(Engine& engine);

// Draws one frame of the scene, uploading what changed. Does nothing while the window is minimised.
// Fails "engine(161, 3)" without renderer and "engine(162, 3)" for a scene that is not loaded.
void RenderScene(Engine& engine, const Scene& scene);

// Stores one frame time; every FRAME_TIME_COUNT frames answers the window title with the minimum,
// median and maximum in milliseconds, two significant digits: "name (0.40, 17., 33.)".
std::optional<std::string> RecordFrameTime(Engine& engine, int64_t nanoseconds);

// >>shutdown

// Start-up's reverse, at a normal end: stops the audio thread and waits for it, a second at most
// (StopMixerThread; it closes the sound output on its way out), then waits for the GPU and destroys
// the renderer's objects, the device, the surface and the instance, leaving their handles null. The
// window and Steam are left to the end of the process. The GPU goes before main returns because a
// driver's worker threads, left running, are joined inside the process's exit, which Wine cuts short
// (SIGKILL) half a second after the last thread of the program ends.
void ShutdownEngine(Engine& engine);

}  // namespace vondrel
