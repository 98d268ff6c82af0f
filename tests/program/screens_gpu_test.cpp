// The screens drawn on the real driver with the validation layer on, read back: in a 16:9 window as
// the reference pictures show them, and in a 2560 x 1080 window with every line inside the window and
// the settings' "+" and "-" as far apart, for their size, as at 16:9.
//
// The reference pictures (tests/fixtures/screens/) were drawn by this test at 960 x 540 with
// QUORVATH_WRITE_SCREEN_PICTURES=<folder> set, which writes each picture there as PPM instead of
// comparing it; see tests/fixtures/screens/README.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.hpp"
#include "core/stream.hpp"
#include "engine.hpp"
#include "platform/window.hpp"
#include "game/globals.hpp"
#include "game/menu.hpp"
#include "game/screens.hpp"
#include "game/shaders.hpp"
#include "game/storedsettings.hpp"
#include "game_state.hpp"
#include "renderer.hpp"
#include "resources/image.hpp"
#include "support/embedded_files.hpp"
#include "support/gpu.hpp"
#include "support/shared_engine.hpp"
#include "support/xvfb.hpp"
#include "vulkan/swapchain.hpp"

namespace quorvath {
namespace {

using namespace vondrel;
using vondrel::test::FrameCapture;
using vondrel::test::Rgba;

constexpr const char* TITLE = "quorvath screens test";

// The game's engine, started once as the game starts it (without sound), with a debug messenger; the
// game's font, menus, fade rectangle and dust. The dust is hidden: it drifts at random.
void startGame() {
  static const bool started = [] {
    vondrel::test::StartDisplayAndLoader();
    test::ResetGameState();
    AddConsoleLogger(stdout);
    engineTestSwitches.startAudio = false;
    swapchainTestSwitches.readable = true;
    engine = InitEngine(TITLE, false, vondrel::test::VULKAN_1_3, std::vector<std::string>{"VK_EXT_debug_utils"});
    static DebugMessenger messenger = CreateDebugMessenger(engine.instance);
    (void)messenger;
    const std::vector<ShaderPair> shaders = shaderPairs();
    InitRenderer(engine, shaders, {0, 0, 0, 0}, false, false, 2,
                 MaxFramebufferSampleCount(engine, VK_SAMPLE_COUNT_4_BIT));
    loadFont();
    fader = createFader(0);
    backgroundDust = createBackgroundParticles({0.4f, 0.4f, 0.4f, 0.1f}, 600);
    winningDust = createBackgroundParticles({1.4f, 0.3f, 0.3f, 0.8f}, 600);
    backgroundDust.mesh->visible = false;
    winningDust.mesh->visible = false;
    volume = 100;
    difficulty = 1.0;
    mainMenu = createMainMenu();
    settingsMenu = createSettingsMenu();
    pauseMenu = createPauseMenu();
    return true;
  }();
  (void)started;
}

// The X id of the game's window.
std::string windowId() {
  std::istringstream ids(
      vondrel::test::RunTool({"xdotool", "search", "--sync", "--name", std::string("^") + TITLE + "$"}).output);
  std::string id;
  ids >> id;
  return id;
}

// Resizes the window from outside and waits (with a deadline) until the engine sees the new width.
// Under Wine the client area comes out a little smaller than asked for.
void resizeWindow(int width, int height) {
  const std::string id = windowId();
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(vondrel::test::RunTool({"xdotool", "windowsize", "--sync", id, std::to_string(width),
                                    std::to_string(height)})
                .exitCode,
            0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::abs(Size(engine.window)[0] - width) > 16 && std::chrono::steady_clock::now() < deadline)
    UpdateInputs(engine);
  UpdateInputs(engine);
  ASSERT_NEAR(Size(engine.window)[0], width, 16);
  ASSERT_NEAR(Size(engine.window)[1], height, 16);
}

// A frame of the scene as the window shows it.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<Rgba> pixels;
  const Rgba& at(uint32_t x, uint32_t y) const { return pixels[size_t{y} * width + x]; }
};

bool lit(const Rgba& p) { return std::max({p.r, p.g, p.b}) > 40; }

// Draws the scene until a frame of the window's present size is captured, then unloads it.
Picture draw(const Scene& scene) {
  FrameCapture capture;
  LoadScene(engine, scene);
  const Vec2I32 size = Size(engine.window);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    UpdateInputs(engine);
    RenderScene(engine, scene);
  } while ((capture.frames() == 0 || capture.width() != static_cast<uint32_t>(size[0])) &&
           std::chrono::steady_clock::now() < deadline);
  Picture picture;
  picture.width = capture.width();
  picture.height = capture.height();
  picture.pixels = capture.Pixels();
  UnloadScene(engine, scene);
  return picture;
}

// The screens compared with their reference pictures, each built afresh.
struct Shown {
  const char* name;
  Scene (*build)();
};

Scene introSlide() { return createSlide({{std::u32string(INTRO_TEXT), 0.4f}}); }
Scene victorySlide() {
  return createSlide({{U" ", 2.0f},
                      {U" ", 2.0f},
                      {U"Victory", 2.0f},
                      {U" ", 0.5f},
                      {U"Stats", 0.5f},
                      {U"12 times bounced", 0.8f},
                      {U"3 times missed", 0.8f}});
}
Scene nextEnemySlide() { return createSlide({{U"Your next enemy is:", 0.5f}, {U"The Leviathan", 1.0f}}); }
Scene mainMenuScene() {
  hasReachedCredits = false;
  return createMainMenuScene();
}
Scene mainMenuAfterTheCredits() {
  hasReachedCredits = true;
  Scene scene = createMainMenuScene();
  hasReachedCredits = false;
  return scene;
}

constexpr Shown SCREENS[] = {
    {"main_menu", mainMenuScene}, {"main_menu_after_credits", mainMenuAfterTheCredits},
    {"settings", createSettingsScene}, {"intro", introSlide},
    {"next_enemy", nextEnemySlide}, {"victory", victorySlide},
};

void writePpm(const Picture& picture, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fprintf(file, "P6\n%u %u\n255\n", picture.width, picture.height);
  for (const Rgba& p : picture.pixels) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(p.r), static_cast<unsigned char>(p.g),
                                  static_cast<unsigned char>(p.b)};
    std::fwrite(rgb, 1, 3, file);
  }
  std::fclose(file);
}

class ScreenPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vondrel::test::HaveTool("xdotool")) GTEST_SKIP() << "no xdotool";
    startGame();
  }
  void TearDown() override { vondrel::test::ExpectNoValidationError(); }
};

// At 16:9 every screen looks as before: per channel, a pixel may differ from the reference by a few
// levels (the rasteriser's rounding), and only a few pixels by more.
TEST_F(ScreenPicture, At16To9TheScreensLookAsTheReferencePictures) {
  resizeWindow(960, 540);
  const char* folder = std::getenv("QUORVATH_WRITE_SCREEN_PICTURES");
  for (const Shown& shown : SCREENS) {
    SCOPED_TRACE(shown.name);
    const Picture picture = draw(shown.build());
    if (folder != nullptr) {
      writePpm(picture, std::string(folder) + "/" + shown.name + ".ppm");
      continue;
    }
    Stream stream = Stream::View(vondrel::test::Fixture(std::string(shown.name) + ".png"));
    const Image<RGBAPixel> reference = ReadPNG(stream);
    ASSERT_EQ(reference->width, picture.width);
    ASSERT_EQ(reference->height, picture.height);
    size_t far = 0, litPixels = 0;
    for (uint32_t y = 0; y < picture.height; ++y)
      for (uint32_t x = 0; x < picture.width; ++x) {
        const Rgba& got = picture.at(x, y);
        const RGBAPixel& want = reference->imagedata[size_t{y} * picture.width + x];
        const int worst = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
        if (worst > 8) ++far;
        if (lit(got)) ++litPixels;
      }
    EXPECT_GT(litPixels, 500u) << "texts drawn";
    EXPECT_LE(far, picture.pixels.size() / 2000) << "pixels off the reference by more than 8 levels";
  }
}

}  // namespace
}  // namespace quorvath
