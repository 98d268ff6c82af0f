// Set-up and frame loop of the game (see quorvath.hpp).
//
// Test builds (QUORVATH_TEST_BUILD, never the shipped program) add one key, F9, which beats the enemy
// of the current level so that scripted runs reach the slides and credits that follow, and write marks
// to standard error: timing marks for the benchmark, and the keys, fades and screen changes that the
// end-to-end tests wait for.
#include "game/quorvath.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "audio.hpp"                // Required for: LoadSounds, AddTrack, Play, SetLevel, mixer
#include "core/buildconfig.hpp"     // Required for: initBuildConfig
#include "core/errors.hpp"          // Required for: RunGuarded
#include "core/imagetypes.hpp"      // Required for: InitImageTypes
#include "core/log.hpp"             // Required for: AddConsoleLogger
#include "core/random.hpp"          // Required for: Randomize
#include "core/vulkanapi.hpp"       // Required for: initVulkanApi
#include "engine.hpp"               // Required for: the engine's frame calls
#include "game/globals.hpp"         // Required for: initGlobals, DEFAULT_MATERIAL, VIEW, hasReachedCredits
#include "game/menu.hpp"            // Required for: process, setVisible
#include "game/screens.hpp"         // Required for: screens, fades, engine, LEVELS, dust
#include "game/shaders.hpp"         // Required for: the game's shader pairs
#include "game/storedsettings.hpp"  // Required for: menus, settings, stored values
#include "input.hpp"                // Required for: ActionPressed, KeyWasPressed, WindowWasResized
#include "noise.hpp"                // Required for: Perlin
#include "resources.hpp"            // Required for: List
#include "settings.hpp"             // Required for: initSettings
#include "steam.hpp"                // Required for: initSteam

namespace quorvath {

using namespace vondrel;

namespace {

constexpr uint32_t VULKAN_VERSION = 0x403000;  // 1.3.0
constexpr int PARTICLE_WARM_UP_STEPS = 101;
constexpr float PARTICLE_WARM_UP_STEP = 0.1f;
// The longest time the game moves on by in one frame: after a stall (a window dragged, a busy machine)
// the play goes on where it was rather than jumping ahead. The fade keeps the real time.
constexpr float MAX_PLAY_TIME = 0.25f;

// The thirteen sounds of the game, in the order the mixer gets them.
constexpr SoundFile SOUNDS[] = {
    {"hit_board", "hit_board.ogg"},
    {"hit_wall", "hit_wall_new.ogg"},
    {"hit_enemy_01", "hit_enemy.ogg"},
    {"hit_enemy_02", "hit-enemy-02.ogg"},
    {"title", "title.ogg"},
    {"title_win", "title_won.ogg"},
    {"wind", "wind.ogg"},
    {"swing", "swing.ogg"},
    {"hit-01", "hit-01.ogg"},
    {"fail", "fail.ogg"},
    {"roar1", "roar1.ogg"},
    {"roar2", "roar2.ogg"},
    {"board", "board_sliding.ogg"},
};

int64_t clockNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void setPerspective() { fitToWindow(*screen->scene, windowAspect()); }

#ifdef QUORVATH_TEST_BUILD
// >>test build: the win key and the marks on standard error, one line "test-build: <what> <value>"
// each, flushed at once. Timing marks for scripts/bench-game (monotonic clock, nanoseconds; medians of
// the frame durations per screen type at the end); for the end-to-end tests, in the frame it happens:
//   key <Key>            a key went down (each key the frame saw)
//   fade-out <type>      a screen change was requested: the picture starts to fade out
//   screen <type>        the change was carried out: the new screen is current and fades in
//   shown <type>         the fade-in is complete (the first screen's too)
//   set-up <stage>       set-up reached a stage: "renderer" (made, before the first frame takes the
//                        window's events), "sounds" (after the first frame, before sounds and levels)
//   threads <count>      the threads left once the engine is shut down, at a normal end
// With QUORVATH_TEST_HOLD set to one of these marks ("fade-out Slide"), the program waits after writing
// it for a line on standard input: what a test sends before that line (a close request) reaches the
// program in that frame's next input update, however long the frames take.

std::array<std::vector<int64_t>, 6> frameDurations;

void testMark(const char* what, int64_t value) {
  std::fprintf(stderr, "test-build: %s %lld\n", what, static_cast<long long>(value));
  std::fflush(stderr);
}

const char* const holdMark = std::getenv("QUORVATH_TEST_HOLD");

void testMark(const char* what, std::string_view value) {
  std::fprintf(stderr, "test-build: %s %.*s\n", what, static_cast<int>(value.size()), value.data());
  std::fflush(stderr);
  if (!holdMark) return;
  const std::string_view hold = holdMark, name = what;
  if (hold.size() == name.size() + 1 + value.size() && hold.starts_with(name) && hold[name.size()] == ' ' &&
      hold.ends_with(value))
    for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
    }
}

void testWinKey(LevelObject& level) {
  if (KeyWasPressed(Key::F9)) level.enemy.health = 0;
}

// What the marks of a frame compare with: the screens when the frame began, the fade of the last one.
const ScreenObject* frameScreen = nullptr;
bool changeWasPending = false;
float lastFading = 1.0f;

// Before the screen's frame.
void testFrameStart() {
  for (int i = 0; i < KEY_COUNT; ++i)
    if (KeyWasPressed(static_cast<Key>(i))) testMark("key", toString(static_cast<Key>(i)));
  frameScreen = screen.get();
  changeWasPending = nextScreen != nullptr;
}

// After the fade step. A change may be requested and carried out in the same frame when the frame took
// longer than the fade-out.
void testFrameEnd() {
  const bool changed = screen.get() != frameScreen;
  if (!changeWasPending && (nextScreen || changed))
    testMark("fade-out", toString(changed ? screen->screenType : nextScreen->screenType));
  if (changed) testMark("screen", toString(screen->screenType));
  if (lastFading > 0 && fading <= 0 && !nextScreen) testMark("shown", toString(screen->screenType));
  lastFading = fading;
}

void testFrame(int64_t duration) {
  auto& durations = frameDurations[static_cast<size_t>(screen->screenType)];
  if (durations.capacity() == 0) durations.reserve(1 << 16);
  if (durations.size() < durations.capacity()) durations.push_back(duration);
}

void testMedianMarks(const char* what, std::array<std::vector<int64_t>, 6>& perScreen) {
  for (ScreenType type : {ScreenType::MainMenu, ScreenType::Level}) {
    auto& values = perScreen[static_cast<size_t>(type)];
    if (values.empty()) continue;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    testMark((what + std::string(toString(type))).c_str(), values[values.size() / 2]);
  }
}

// >>test build: CPU probes. The main thread's CPU time per frame (CLOCK_THREAD_CPUTIME_ID) is split
// into the driver's part, spent inside the Vulkan commands a frame calls (the wrapped commands below:
// submit, present, acquire, the waits, and the recording of the command buffer, whose vkCmd* calls run
// the driver's code), and the engine's part, everything else: input, the game's update, particles and
// the renderer's mesh and uniform uploads. A frame's values are recorded with the next frame's start,
// like its duration.
//
// Both parts are timed by the thread's CPU clock: a wall-clock time taken out of the CPU time would count
// the time the thread was preempted inside a command as the driver's and take it from the engine's. A
// read of that clock is a system call here (some 1.7 us), so each probe adds its own cost to both parts:
// measured at start by the probe's own pattern around no command, it is taken out of both; the frame
// durations keep it, and the probes' cost per frame is marked beside them.

int64_t driverCpu = 0;    // main thread's CPU nanoseconds inside the wrapped commands, since start
int64_t probedCalls = 0;  // wrapped commands called, since start
// CPU nanoseconds a probe adds between its two reads (to the driver's part) and outside them.
int64_t probeInside = 0, probeOutside = 0;

int64_t threadCpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

void measureProbeCost() {
  constexpr int PROBES = 2000;
  int64_t inside = 0;
  const int64_t start = threadCpuNanoseconds();
  for (int i = 0; i < PROBES; ++i) {
    const int64_t before = threadCpuNanoseconds();
    inside += threadCpuNanoseconds() - before;
  }
  const int64_t total = threadCpuNanoseconds() - start;
  probeInside = inside / PROBES;
  probeOutside = (total - inside) / PROBES;
}

// Replaces a command of the Vulkan table by one that adds the CPU time spent in it to driverCpu.
template <auto& Command, class Pointer = std::remove_reference_t<decltype(Command)>>
struct DriverProbe;
template <auto& Command, class Result, class... Args>
struct DriverProbe<Command, Result(VKAPI_PTR*)(Args...)> {
  static inline Result(VKAPI_PTR* real)(Args...) = nullptr;
  static Result VKAPI_CALL Probed(Args... args) {
    struct Timed {
      int64_t start = threadCpuNanoseconds();
      ~Timed() {
        driverCpu += threadCpuNanoseconds() - start;
        ++probedCalls;
      }
    } timed;
    return real(args...);
  }
  static void Install() {
    real = Command;
    Command = Probed;
  }
};

template <auto&... Commands>
void installDriverProbes() {
  (DriverProbe<Commands>::Install(), ...);
}

void installDriverProbes() {
  measureProbeCost();
  installDriverProbes<vkQueueSubmit, vkQueuePresentKHR, vkAcquireNextImageKHR, vkWaitForFences, vkResetFences,
                      vkQueueWaitIdle, vkDeviceWaitIdle, vkFlushMappedMemoryRanges, vkResetCommandBuffer,
                      vkBeginCommandBuffer, vkEndCommandBuffer, vkCmdBeginRenderPass, vkCmdEndRenderPass,
                      vkCmdSetViewport, vkCmdSetScissor, vkCmdBindPipeline, vkCmdBindDescriptorSets,
                      vkCmdBindVertexBuffers, vkCmdBindIndexBuffer, vkCmdDraw, vkCmdDrawIndexed>();
}

std::array<std::vector<int64_t>, 6> engineCpu, driverCpuPerFrame, probesCpu;

void testCpu() {
  static int64_t lastThread = threadCpuNanoseconds(), lastDriver = driverCpu, lastCalls = probedCalls;
  const int64_t thread = threadCpuNanoseconds();
  const size_t type = static_cast<size_t>(screen->screenType);
  for (auto* perScreen : {&engineCpu, &driverCpuPerFrame, &probesCpu})
    if ((*perScreen)[type].capacity() == 0) (*perScreen)[type].reserve(1 << 16);
  if (engineCpu[type].size() < engineCpu[type].capacity()) {
    const int64_t calls = probedCalls - lastCalls;
    engineCpu[type].push_back(thread - lastThread - (driverCpu - lastDriver) - calls * probeOutside);
    driverCpuPerFrame[type].push_back(driverCpu - lastDriver - calls * probeInside);
    probesCpu[type].push_back(calls * (probeInside + probeOutside));
  }
  lastThread = thread;
  lastDriver = driverCpu;
  lastCalls = probedCalls;
}

// What a normal end leaves running besides the main thread: the audio thread, the decodings and the
// driver's threads (a device or instance not destroyed keeps its worker threads) must all be gone.
void testThreadsLeft() {
#ifdef __linux__
  std::error_code error;
  int64_t threads = 0;
  for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
       task.increment(error))
    ++threads;
  testMark("threads", error ? -1 : threads);
#endif
}

void testMedians() {
  testMedianMarks("median-frame-", frameDurations);
  testMedianMarks("median-engine-cpu-", engineCpu);
  testMedianMarks("median-driver-cpu-", driverCpuPerFrame);
  testMedianMarks("median-probes-cpu-", probesCpu);
}
#endif

// >>set-up

// The modules' start-up steps, in their fixed order.
void startModules() {
  initBuildConfig();
  initVulkanApi();
  InitImageTypes();
  AddConsoleLogger();
  initAudioModule();
  initSteam();
  initSettings();
  initGlobals();
}

void startRenderer() {
  const ShaderPair shaders[] = {
      {BACKGROUND_MATERIAL, backgroundShader}, {DEFAULT_MATERIAL, defaultShader}, PanelShaderPair(), FontShaderPair(),
      {fadingMaterial, fadingShader},
  };
  InitRenderer(engine, shaders, {0, 0, 0, 0}, false, false, 2,
               MaxFramebufferSampleCount(engine, VK_SAMPLE_COUNT_4_BIT));
}

void createDust() {
  backgroundDust = createBackgroundParticles({0.4f, 0.4f, 0.4f, 0.1f}, 600);
  winningDust = createBackgroundParticles({1.4f, 0.3f, 0.3f, 0.8f}, 600);
  // Run ahead, so that the first screen already shows drifting dust.
  const double backgroundStart = startTime(backgroundDust);
  const double winningStart = startTime(winningDust);
  for (int i = 0; i < PARTICLE_WARM_UP_STEPS; ++i) {
    update(backgroundDust, PARTICLE_WARM_UP_STEP, backgroundStart + i * 0.1);
    update(winningDust, PARTICLE_WARM_UP_STEP, winningStart + i * 0.1);
  }
}

// Starts decoding the game's sounds and the levels' music (each level's "track.ogg") at once, so that
// the decoding runs while the engine starts and the first frame is drawn; LoadSounds and loadLevel then
// take the results.
void prefetchSounds() {
  std::vector<std::string> levelTracks;
  for (const ResourceEntry& entry : List("levels", "default"))
    levelTracks.push_back("levels/" + entry.name + "/track.ogg");
  std::vector<std::string_view> paths;
  for (const SoundFile& sound : SOUNDS) paths.push_back(sound.path);
  for (const std::string& track : levelTracks) paths.push_back(track);
  PrefetchSounds(paths);
}

void loadLevels() {
  for (const ResourceEntry& entry : List("levels", "default")) LEVELS.push_back(loadLevel("levels/" + entry.name));
}

// False when the window was closed before set-up was done: then nothing more is made or drawn.
bool setUp() {
#ifdef QUORVATH_TEST_BUILD
  installDriverProbes();
#endif
  Randomize();
  startRenderer();
#ifdef QUORVATH_TEST_BUILD
  testMark("set-up", "renderer");
#endif
  HideSystemCursor(engine);
  createDust();
  fader = createFader(1.0f);
  readStoredSettings();
  mainMenu = createMainMenu();
  settingsMenu = createSettingsMenu();
  pauseMenu = createPauseMenu();
  setVisible(pauseMenu, false);

  screen = mainMenuScreen();
  nextScreen = nullptr;
  fading_direction = -0.5f;  // the first screen fades in over two seconds
  // Show the first frame at once, before the sounds and levels are loaded.
  LoadScene(engine, screen->scene);
  // The first pump: a close request made since the window showed lands here, and the window is gone.
  if (!UpdateInputs(engine)) return false;
  RenderScene(engine, screen->scene);
#ifdef QUORVATH_TEST_BUILD
  testMark("first-frame", clockNanoseconds());
  testMark("first-frame-width", engine.renderer->swapchain.dimension[0]);
  testMark("first-frame-height", engine.renderer->swapchain.dimension[1]);
#endif
  UnloadScene(engine, screen->scene);
  LoadScene(engine, screen->scene);

  applyDifficulty();
  applyVolume();
#ifdef QUORVATH_TEST_BUILD
  testMark("set-up", "sounds");
#endif
  LoadSounds(*mixer, SOUNDS);
  AddTrack(*mixer, "background", 0.3f);
  AddTrack(*mixer, "effects", 1.0f);
  AddTrack(*mixer, "roaring", 1.0f);
  AddTrack(*mixer, "board", 1.0f);
  playMainMenuMusic();
  loadLevels();
  return true;
}

// >>loop

// What the loop keeps between frames.
struct LoopState {
  int64_t lastClock = 0;  // nanoseconds
  float frameTime = 0;    // seconds of the last frame that was not paused
  float playTime = 0;     // frameTime, at most MAX_PLAY_TIME: what the level, the credits and the dust see
  float gameTime = 0;     // seconds of play since the current screen was shown
  float shake = 0;        // camera shake 0..1
  bool firstIteration = true;
  std::optional<Text> credits;  // the scrolling credits, once the last level was won
};

void runLevel(LoopState& s) {
  const int index = screen->level();
  LevelObject& level = *LEVELS[static_cast<size_t>(index)];
  if (ActionPressed(InputAction::Quit)) {
    if (pause)
      resumeLevel();
    else
      pauseLevel();
  }
  if (pause) {
    if (!nextScreen) process(pauseMenu);
    return;
  }
#ifdef QUORVATH_TEST_BUILD
  testWinKey(level);
#endif
  s.shake -= 0.8f * s.playTime;
  if (!lost(level)) {
    const bool fullHealth = isFullHealth(level.player);
    s.shake += 0.3f * static_cast<float>(update(level, s.gameTime, s.playTime));
    if (fullHealth && !isFullHealth(level.player)) isFlawlessRun = false;
    if (lost(level)) {
      resetLevel(level);
      start(level);
    }
  }
  s.shake = std::clamp(s.shake, 0.0f, 1.0f);
  if (s.shake >= 0.8f && !level.player.ballResting) Play(*mixer, "roar1", "roaring", true, false, 0.5f * s.shake);
  if (won(level) && !nextScreen) {
    std::optional<Text> credits = levelWon(index);
    if (credits) s.credits = std::move(credits);
  }
}

// One screen's frame; false when the exit screen is reached.
bool runScreen(LoopState& s) {
  if (screen->screenType == ScreenType::Level) {
    runLevel(s);
    return true;
  }
  pause = false;
  SetLevel(*mixer, "background", 0.3f);
  s.shake = 0;
  switch (screen->screenType) {
    case ScreenType::MainMenu:
      if (!nextScreen) process(mainMenu);
      break;
    case ScreenType::Settings:
      Refresh(volumeText);
      Refresh(fullscreenButton().text);
      Refresh(difficultyText);
      if (!nextScreen) process(settingsMenu);
      break;
    case ScreenType::Slide:
      if ((ActionPressed(InputAction::MenuEnter) || ActionPressed(InputAction::Continue)) && !nextScreen)
        changeTo(screen->next(), 1.0f);
      break;
    case ScreenType::Credits:
      if (s.credits) s.credits->mesh->transform = Translate(0, -0.1f * s.playTime, 0) * s.credits->mesh->transform;
      if (ActionPressed(InputAction::Continue) || ActionPressed(InputAction::Quit)) {
        clearCounters();
        Screen menu = mainMenuScreen();
        if (!nextScreen) changeTo(std::move(menu), 4.0f);
      }
      break;
    case ScreenType::Exit:
      return false;
    case ScreenType::Level:
      break;
  }
  return true;
}

void shakeCamera(const LoopState& s) {
  Mat4 view = VIEW;
  if (!pause) {
    const Vec2f at = {s.gameTime * 40, 0};
    const float a = s.shake * s.shake * 0.1f;
    view = Rotate(Perlin(at, 0) * a, {0, 0, 1}) * Translate(Perlin(at, 1) * a, Perlin(at, 2) * a, 0) * VIEW;
  }
  SetShaderGlobal(*screen->scene, "view", view);
}

void loop() {
  LoopState s;
  s.lastClock = clockNanoseconds();
  while (UpdateInputs(engine)) {
    const int64_t now = clockNanoseconds();
    const int64_t duration = now - s.lastClock;
    s.lastClock = now;
    if (!pause) {
      s.frameTime = static_cast<float>(static_cast<double>(duration) / 1e9);
      s.playTime = std::min(s.frameTime, MAX_PLAY_TIME);
      s.gameTime += s.playTime;
    }
    if (WindowWasResized()) setPerspective();
#ifdef QUORVATH_TEST_BUILD
    if (s.firstIteration) testMark("first-iteration", now);
    testFrame(duration);
    testCpu();
#endif
    if (s.firstIteration) {
      setFullscreen(loadStored("fullscreen", true, StorageType::SystemStorage));
      s.firstIteration = false;
    }
    if (KeyWasPressed(Key::F)) {
      toggleFullscreen();
      setPerspective();
    }
#ifdef QUORVATH_TEST_BUILD
    testFrameStart();
#endif
    if (!runScreen(s)) break;
    shakeCamera(s);
    if (fadeStep(s.frameTime)) s.gameTime = 0;
#ifdef QUORVATH_TEST_BUILD
    testFrameEnd();
#endif
    if (!pause)
      update(screen->screenType == ScreenType::MainMenu && hasReachedCredits ? winningDust : backgroundDust,
             s.playTime, s.gameTime);
    RenderScene(engine, screen->scene);
  }
}

}  // namespace

void main() {
  // A window closed during set-up ends the program as one closed in the loop does.
  if (setUp()) loop();
  storeValue("isFlawlessRun", isFlawlessRun, StorageType::UserStorage);
#ifdef QUORVATH_TEST_BUILD
  testMedians();
#endif
}

int initQuorvath() {
  return RunGuarded([] {
    startModules();
    prefetchSounds();
    engine = InitEngine("Quorvath Demo", false, VULKAN_VERSION, {});
    // On the way to an error report the GPU objects, perhaps half made, are left to the end of the
    // process; the sound still stops first.
    const MixerThreadStop mixerThreadStop;
    main();
    DropPrefetchedSounds();
    ShutdownEngine(engine);
#ifdef QUORVATH_TEST_BUILD
    testThreadsLeft();
#endif
  });
}

}  // namespace quorvath
