// The engine object: start-up, the default shaders, scene loading, the per-frame calls and shutdown.
#include "engine.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "audio.hpp"
#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/strformat.hpp"
#include "input.hpp"
#include "material.hpp"
#include "panel.hpp"
#include "shaders/empty_frag.hpp"
#include "shaders/empty_vert.hpp"
#include "shaders/font_frag.hpp"
#include "shaders/font_vert.hpp"
#include "shaders/panel_frag.hpp"
#include "shaders/panel_vert.hpp"
#include "steam.hpp"
#include "text.hpp"
#include "vulkan/physicaldevice.hpp"
#include "vulkan/swapchain.hpp"

namespace vondrel {

// Read by InitEngine; a test clears startAudio before calling it to leave the mixer thread out.
EngineTestSwitches engineTestSwitches;

namespace {

constexpr auto FAST_WRITE = MemoryPerformanceHint::PreferFastWrite;
// The panel shader uses this count both for its colour uniforms and for its texture samplers.
constexpr uint32_t PANEL_SLOTS = 10;
// The text shader has 64 colour slots but only 16 atlas slots, so the number of atlases is the
// tighter limit.
constexpr uint32_t TEXT_COLOR_SLOTS = 64;
constexpr uint32_t TEXT_ATLAS_SLOTS = 16;

template <size_t N>
std::vector<uint32_t> Words(const uint32_t (&spirv)[N]) {
  // N is deduced from the array, so the whole SPIR-V word array is copied and none is cut off.
  return std::vector<uint32_t>(std::begin(spirv), std::end(spirv));
}

// Panels and texts share the vertex interface; they differ in their names and slot counts.
ShaderConfiguration QuadShader(std::string name, std::string prefix, std::vector<uint32_t> vertex,
                               std::vector<uint32_t> fragment, uint32_t colorSlots, std::string sampler,
                               uint32_t textureSlots) {
  // The prefix names the per-vertex inputs: "vondr_panel" gives "vondr_panel_position" and
  // "vondr_panel_uv".
  ShaderConfiguration c;
  c.name = std::move(name);
  c.vertexBinary = std::move(vertex);
  c.fragmentBinary = std::move(fragment);
  // Vertex data that changes every frame is written in place; material indices only at load.
  c.inputs = {
      {.name = "transform", .theType = DataType::Mat4F32, .perInstance = true, .memoryPerformanceHint = FAST_WRITE},
      {.name = prefix + "_position", .theType = DataType::Vec3F32, .memoryPerformanceHint = FAST_WRITE},
      {.name = prefix + "_uv", .theType = DataType::Vec2F32, .memoryPerformanceHint = FAST_WRITE},
      {.name = "materialIndex", .theType = DataType::UInt16, .perInstance = true}};
  // The material index is an integer passed to the fragment stage, which needs flat interpolation
  // there.
  c.intermediates = {{.name = "uvFrag", .theType = DataType::Vec2F32},
                     {.name = "materialIndexOut", .theType = DataType::UInt16, .flatInterpolation = true}};
  c.outputs = {{.name = "color", .theType = DataType::Vec4F32}};
  // "aspect_ratio" is the uniform that LoadScene adds and RenderScene sets again every frame.
  c.uniforms = {{.name = "color", .theType = DataType::Vec4F32, .arrayCount = colorSlots},
                {.name = "aspect_ratio", .theType = DataType::Float32}};
  c.samplers = {{.name = std::move(sampler), .theType = DataType::TextureType, .arrayCount = textureSlots}};
  return c;
}

int64_t NowNanoseconds() {
  // A steady clock cannot jump back, so the difference of two readings is a valid frame time; the
  // value alone means nothing.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Renderer& RendererOf(Engine& engine) {
  // Raises instead of dereferencing an empty optional when InitRenderer was never called.
  if (!engine.renderer) RaiseUnpackError();
  return *engine.renderer;
}

}  // namespace

// >>default shaders

const ShaderPair& EmptyShaderPair() {
  // The lambda runs once, on the first call; the same object is returned by reference from then
  // on.
  static const ShaderPair pair = [] {
    ShaderConfiguration c;
    c.name = "empty shader";
    c.vertexBinary = Words(shaders::empty_vert);
    c.fragmentBinary = Words(shaders::empty_frag);
    // The empty shader has only a transform and a position: no uv, material index, uniforms or
    // samplers.
    c.inputs = {
        {.name = "transform", .theType = DataType::Mat4F32, .perInstance = true, .memoryPerformanceHint = FAST_WRITE},
        {.name = "position", .theType = DataType::Vec3F32}};
    c.outputs = {{.name = "color", .theType = DataType::Vec4F32}};

    return ShaderPair{EMPTY_MATERIAL, std::move(c)};
  }();
  return pair;
}

const ShaderPair& PanelShaderPair() {
  static const ShaderPair pair{PANEL_MATERIAL_TYPE,
                               QuadShader("panel shader", "vondr_panel", Words(shaders::panel_vert),
                                          Words(shaders::panel_frag), PANEL_SLOTS, "panelTexture", PANEL_SLOTS)};
  return pair;
}

const ShaderPair& FontShaderPair() {
  static const ShaderPair pair{
      TEXT_MATERIAL_TYPE, QuadShader("font shader", "vondr_text", Words(shaders::font_vert), Words(shaders::font_frag),
                                     TEXT_COLOR_SLOTS, "fontAtlas", TEXT_ATLAS_SLOTS)};
  return pair;
}

std::vector<ShaderPair> WithDefaultShaders(std::span<const ShaderPair> shaders) {
  std::vector<ShaderPair> all(shaders.begin(), shaders.end());
  // Defaults are appended after the given pairs, in the order empty, panel, font; given pairs with
  // PANEL_MATERIAL_TYPE yield the given pairs, then empty, then font.
  for (const ShaderPair* pair : {&EmptyShaderPair(), &PanelShaderPair(), &FontShaderPair()}) {
    // Only the material type (first) is compared, and only against the given pairs, so duplicates
    // among the given pairs are kept.
    const bool given =
        std::any_of(shaders.begin(), shaders.end(), [&](const ShaderPair& p) { return p.first == pair->first; });
    if (!given) all.push_back(*pair);
  }
  return all;
}

// >>start-up

Engine InitEngine(std::string_view name, bool showFps, uint32_t apiVersion, std::span<const std::string> extensions) {
  // The message is printed before the filter is set, and stdout is flushed so it shows at once.
  std::printf("Set log level to %s\n", std::string(LevelEnumName(LogLevel::lvlWarn)).c_str());
  std::fflush(stdout);
  SetLogFilter(LogLevel::lvlWarn);
  TrySteamInit();
  std::printf("%s\n", SteamAvailable() ? "Starting with Steam" : "Starting without Steam");
  std::fflush(stdout);

  Engine engine;
  engine.name = std::string(name);
  engine.showFps = showFps;
  engine.window = CreateWindow(name);

  // Keeps the first occurrence of each name in its original order: {"a", "b", "a"} becomes {"a",
  // "b"}.
  std::vector<std::string> unique;
  for (const std::string& extension : extensions)
    if (std::find(unique.begin(), unique.end(), extension) == unique.end()) unique.push_back(extension);
  engine.instance = CreateInstance(engine.window, apiVersion, unique, {}, "defaultVulkanInstance", "defaultEngine");

  // The device's queues are chosen from the same GPU that was picked here.
  const PhysicalDevice gpu = FilterBestGraphics(GetPhysicalDevices(engine.instance));
  engine.device = CreateDevice(engine.instance, gpu, {}, FilterForGraphicsPresentationQueues(gpu));

  if (engineTestSwitches.startAudio) StartMixerThread();
  return engine;
}

void InitRenderer(Engine& engine, std::span<const ShaderPair> shaders, Vec4f clearColor, bool backFaceCulling,
                  bool vSync, int inFlightFrames, VkSampleCountFlagBits samples) {
  // The renderer may be built only once per engine.
  Assert(!engine.renderer.has_value(), {"engine", 120, 3}, "not engine.renderer.isSome");
  // The merged list is built here so that every renderer gets the three default pairs unless the
  // game replaces them.
  const std::vector<ShaderPair> all = WithDefaultShaders(shaders);
  engine.renderer = InitRenderer(engine.device, all, clearColor, backFaceCulling, vSync, inFlightFrames, samples);
}

// >>accessors

VkSampleCountFlagBits MaxFramebufferSampleCount(const Engine& engine, VkSampleCountFlagBits wanted) {
  const VkPhysicalDeviceLimits& limits = engine.device.physicalDevice.properties.limits;
  return ChooseSampleCount(limits.framebufferColorSampleCounts, limits.framebufferDepthSampleCounts, wanted);
}

VkPhysicalDeviceLimits Limits(const Engine& engine) { return engine.device.physicalDevice.properties.limits; }

NativeWindow GetWindow(const Engine& engine) { return engine.window; }

void HideSystemCursor(const Engine& engine) { HideSystemCursor(engine.window); }

float GetAspectRatio(const Engine& engine) {
  const Vec2I32 size = Size(engine.window);
  return static_cast<float>(static_cast<double>(size[0]) / static_cast<double>(size[1]));
}

bool Fullscreen(const Engine& engine) { return engine.fullscreen; }

void Fullscreen(Engine& engine, bool enable) {
  // An unchanged value returns early, so the window is not switched again.
  if (engine.fullscreen == enable) return;
  engine.fullscreen = enable;
  Fullscreen(engine.window, enable);
}

// >>scenes and frames

void LoadScene(Engine& engine, const Scene& scene) {
  LogDebug("start loading scene '", scene->name, "'");
  Assert(engine.renderer.has_value(), {"engine", 144, 3}, "engine.renderer.isSome");
  Assert(!scene->loaded, {"engine", 145, 3}, "not scene.loaded");
  Renderer& renderer = *engine.renderer;
  // The wait before setup keeps the GPU from using buffers while they are created; the wait after
  // makes sure the uploads are done before the scene is marked loaded.
  vkDeviceWaitIdle(engine.device.vk);
  // The global is added once here; RenderScene afterwards only sets its value.
  AddShaderGlobal(*scene, "aspect_ratio", GetAspectRatio(engine));
  SetupDrawableBuffers(renderer, scene);
  // true uploads all mesh and uniform data; RenderScene passes false to upload only what changed.
  UpdateMeshData(renderer, scene, true);
  UpdateUniformData(renderer, scene, true);
  vkDeviceWaitIdle(engine.device.vk);
  scene->loaded = true;
  LogDebug("done loading scene '", scene->name, "'");
}

void UnloadScene(Engine& engine, const Scene& scene) {
  LogDebug("unload scene '", scene->name, "'");
  // Uses RendererOf, so a missing renderer raises an unpack error rather than an assertion.
  Destroy(RendererOf(engine), scene);
  scene->loaded = false;
}

bool UpdateInputs(Engine& engine) { return UpdateInputs(PendingEvents(engine.window)); }

void RenderScene(Engine& engine, const Scene& scene) {
  // Returns before the checks below, so a minimised window skips them as well as the frame.
  if (WindowIsMinimized()) return;
  Assert(engine.renderer.has_value(), {"engine", 161, 3}, "engine.renderer.isSome",
         "Renderer has not yet been initialized, call 'engine.InitRenderer' first");
  Renderer& renderer = *engine.renderer;
  if (!HasScene(renderer, scene))
    RaiseAssertion({"engine", 162, 3}, "engine.renderer.get.HasScene(scene)",
                   Str("Scene '", scene->name, "' has not been loaded yet"));
  // Timing starts before StartNewFrame, so the recorded time includes its wait.
  const int64_t start = NowNanoseconds();
  // When StartNewFrame returns false, nothing is uploaded or drawn, but the frame time is still
  // recorded.
  if (StartNewFrame(renderer)) {
    SetShaderGlobal(*scene, "aspect_ratio", GetAspectRatio(engine));
    UpdateMeshData(renderer, scene, false);
    UpdateUniformData(renderer, scene, false);
    Render(renderer, scene);
  }
  if (engine.showFps)
    if (std::optional<std::string> title = RecordFrameTime(engine, NowNanoseconds() - start))
      SetTitle(engine.window, *title);
}

std::optional<std::string> RecordFrameTime(Engine& engine, int64_t nanoseconds) {
  // A ring of FRAME_TIME_COUNT slots: indices 0 to 198 are filled, and after the 199th write the
  // index wraps to 0 and a title is produced.
  engine.lastNFrameTimes[engine.lastNFrameTimesIndex] = nanoseconds;
  engine.lastNFrameTimesIndex += 1;
  if (engine.lastNFrameTimesIndex < FRAME_TIME_COUNT) return std::nullopt;
  engine.lastNFrameTimesIndex = 0;
  std::array<int64_t, FRAME_TIME_COUNT>& times = engine.lastNFrameTimes;
  // Sorting is done in place; the order of the times does not matter because the next round
  // overwrites every slot.
  std::sort(times.begin(), times.end());
  // Nanoseconds to milliseconds: 16 700 000 ns is 16.7 ms, which becomes "17." with two
  // significant digits.
  auto ms = [](int64_t ns) { return FormatSignificant(static_cast<double>(ns) / 1e6, 2); };
  // With an odd count of 199, index 99 is the exact median of the sorted times.
  return Str(engine.name, " (", ms(times.front()), ", ", ms(times[FRAME_TIME_COUNT / 2]), ", ", ms(times.back()), ")");
}

// >>shutdown

void ShutdownEngine(Engine& engine) {
  // The audio thread goes first, before any GPU object is destroyed.
  StopMixerThread();
  if (engine.renderer) {
    // Scenes are marked unloaded before their GPU data goes, so LoadScene would accept them again.
    for (const auto& [scene, data] : engine.renderer->scenedata) scene->loaded = false;
    Destroy(*engine.renderer);
    engine.renderer.reset();
  }
  // The device is destroyed before the instance it was created from.
  DestroyDevice(engine.device);
  DestroyInstance(engine.instance);
}

}  // namespace vondrel
