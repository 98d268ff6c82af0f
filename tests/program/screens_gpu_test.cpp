// The screens drawn on the real driver with the validation layer on, read back: in a 16:9 window as
// the reference pictures show them, and in a 2560 x 1080 window with every line inside the window and
// the settings' "+" and "-" as far apart, for their size, as at 16:9; and the screen change, which
// gives a scene made ahead for another window the window's shape.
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

// The most a window's frame adds to its size under Wine (the engine reads the size with the frame).
constexpr int WINDOW_FRAME = 40;

// Resizes the window from outside and waits (with a deadline) until the engine sees the new width,
// within a tolerance.
void resizeWindow(int width, int height, int tolerance = 16) {
  const std::string id = windowId();
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(vondrel::test::RunTool({"xdotool", "windowsize", "--sync", id, std::to_string(width),
                                    std::to_string(height)})
                .exitCode,
            0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::abs(Size(engine.window)[0] - width) > tolerance && std::chrono::steady_clock::now() < deadline)
    UpdateInputs(engine);
  UpdateInputs(engine);
  ASSERT_NEAR(Size(engine.window)[0], width, tolerance);
  ASSERT_NEAR(Size(engine.window)[1], height, tolerance);
}

// The pictures of a given window size need a window of that size whose aspect the engine reads. Under
// Wine the window gets a frame, which the engine's aspect includes, and stays within the test
// display's 1280 x 720.
#ifdef _WIN32
#define SKIP_UNDER_WINE() GTEST_SKIP() << "Wine frames the window and keeps it within the display"
#else
#define SKIP_UNDER_WINE() (void)0
#endif

// A frame of the scene as the window shows it.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<Rgba> pixels;
  const Rgba& at(uint32_t x, uint32_t y) const { return pixels[size_t{y} * width + x]; }
};

bool lit(const Rgba& p) { return std::max({p.r, p.g, p.b}) > 40; }

// Draws the scene until a frame of the window's present size (less a frame) is captured, then
// unloads it.
Picture draw(const Scene& scene) {
  FrameCapture capture;
  if (!scene->loaded) LoadScene(engine, scene);
  const Vec2I32 size = Size(engine.window);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    UpdateInputs(engine);
    RenderScene(engine, scene);
  } while ((capture.frames() == 0 || std::abs(static_cast<int>(capture.width()) - size[0]) > WINDOW_FRAME) &&
           std::chrono::steady_clock::now() < deadline);
  Picture picture;
  picture.width = capture.width();
  picture.height = capture.height();
  picture.pixels = capture.Pixels();
  UnloadScene(engine, scene);
  return picture;
}

// The rows, within a strip of columns, that show text, grouped into runs of lit rows.
struct Band {
  uint32_t top, bottom;  // the first and the last lit row
  uint32_t height() const { return bottom - top + 1; }
};

std::vector<Band> bands(const Picture& picture, uint32_t left, uint32_t right) {
  std::vector<Band> found;
  bool inBand = false;
  for (uint32_t y = 0; y < picture.height; ++y) {
    bool any = false;
    for (uint32_t x = left; x < right && !any; ++x) any = lit(picture.at(x, y));
    if (any && !inBand) found.push_back({y, y});
    if (any) found.back().bottom = y;
    inBand = any;
  }
  return found;
}

// Whether every lit pixel keeps a margin of 1 % of the window's size from its edges.
void expectInsideWithMargin(const Picture& picture) {
  const uint32_t mx = picture.width / 100, my = picture.height / 100;
  int outside = 0;
  for (uint32_t y = 0; y < picture.height; ++y)
    for (uint32_t x = 0; x < picture.width; ++x)
      if ((x < mx || x >= picture.width - mx || y < my || y >= picture.height - my) && lit(picture.at(x, y))) ++outside;
  EXPECT_EQ(outside, 0) << "lit pixels within " << mx << " x " << my << " of the edges";
}

// The gap between the volume's "+" and "-", in heights of the "+": the two bands of the screen's
// middle strip between the heading and the game speed's "+" (the buttons sit at -0.075 and -0.005).
double volumeButtonsGap(const Picture& settings) {
  std::vector<Band> volume;
  for (const Band& band : bands(settings, settings.width * 49 / 100, settings.width * 51 / 100)) {
    const float middle = static_cast<float>(band.top + band.bottom) / static_cast<float>(settings.height) - 1;
    if (middle > -0.3f && middle < 0.1f) volume.push_back(band);
  }
  EXPECT_EQ(volume.size(), 2u) << "the volume's \"+\" and \"-\" drawn apart";
  if (volume.size() != 2) return 0;
  return static_cast<double>(volume[1].top - volume[0].bottom - 1) / volume[0].height();
}

// The screens compared with their reference pictures, each built afresh.
struct Shown {
  const char* name;
  Scene (*build)();
};

Scene introSlide() { return createSlide({{std::u32string(INTRO_TEXT), 0.4f}}); }
Scene victorySlide() { return createSlide(victoryLines(12, 3)); }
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
    fading = -1;
    fader->visible = false;
  }
  void TearDown() override { vondrel::test::ExpectNoValidationError(); }
};

// At 16:9 every screen looks as before: per channel, a pixel may differ from the reference by a few
// levels (the rasteriser's rounding), and only a few pixels by more.
TEST_F(ScreenPicture, At16To9TheScreensLookAsTheReferencePictures) {
  SKIP_UNDER_WINE();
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
    std::printf("%s: %zu pixels off the reference by more than 8 levels\n", shown.name, far);
  }
}

// A 2560 x 1080 window (21:9): the verse shows all its lines and the settings every text, each inside
// the window with a margin, and the volume's "+" and "-" lie as far apart, for their size, as at 16:9.
TEST_F(ScreenPicture, InAWideWindowNothingIsCut) {
  SKIP_UNDER_WINE();
  resizeWindow(1920, 1080);  // 16:9 of the same height
  const Picture intro16To9 = draw(introSlide());
  const double gap16To9 = volumeButtonsGap(draw(createSettingsScene()));
  resizeWindow(2560, 1080);
  SCOPED_TRACE(std::to_string(Size(engine.window)[0]) + " x " + std::to_string(Size(engine.window)[1]));

  const Picture intro = draw(introSlide());
  expectInsideWithMargin(intro);
  const std::vector<Band> lines = bands(intro, 0, intro.width);
  EXPECT_EQ(lines.size(), 9u) << "the verse's lines";
  EXPECT_EQ(lines.size(), bands(intro16To9, 0, intro16To9.width).size());

  const Picture settings = draw(createSettingsScene());
  expectInsideWithMargin(settings);
  const double gap = volumeButtonsGap(settings);
  EXPECT_NEAR(gap, gap16To9, 0.1 * gap16To9) << "the gap between + and - in heights of the +";
  std::printf("gap between + and -: %.2f of the +'s height at 16:9, %.2f at 21:9\n", gap16To9, gap);
}

// The screen change fits a scene that was made ahead, for another window, to the window of the moment.
// (Sizes within the display, and the frame under Wine allowed for: only the aspect's change matters.)
TEST_F(ScreenPicture, TheScreenChangeFitsTheNewSceneToTheWindowsAspect) {
  resizeWindow(960, 540, WINDOW_FRAME);
  screen = newScreen(createSettingsScene(), ScreenType::Settings);
  LoadScene(engine, screen->scene);
  const Screen ahead = ScreenObject::slide(introSlide(), nullptr);
  resizeWindow(1280, 480, WINDOW_FRAME);
  const float aspect = GetAspectRatio(engine);
  ASSERT_GT(aspect, 2.2f);

  changeTo(ahead, 1.0f);
  ASSERT_TRUE(fadeStep(1.0f));
  ASSERT_EQ(screen, ahead);
  fadeStep(1.0f);  // faded in
  EXPECT_EQ(getValue<Mat4>(ahead->scene->shaderGlobals.at("perspective"), 0), OrthoWindowAspect(aspect));
  const float scale = windowSpaceScale(aspect);
  for (const Mesh& mesh : ahead->scene->meshes) {
    if (mesh->material->theType.name != TEXT_MATERIAL_TYPE.name) continue;
    EXPECT_EQ(mesh->instanceTransforms.at(0), Scale(scale, scale, 1)) << mesh->name;
  }
  const Picture shown = draw(ahead->scene);
  expectInsideWithMargin(shown);
  EXPECT_EQ(bands(shown, 0, shown.width).size(), 9u) << "the verse's lines";
  screen = nullptr;
}

}  // namespace
}  // namespace quorvath
