// Screens without a window: the screen record, pending changes, the fade and its rectangle, what a
// change does to the new screen's scene, slide layout, which stored level a run continues at, and the
// contrast of the main menu's second form.
#include "game/screens.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio.hpp"
#include "core/imagetypes.hpp"
#include "core/matrix.hpp"
#include "game/globals.hpp"
#include "game/menu.hpp"
#include "support/expect_error.hpp"

namespace quorvath {
namespace {

using namespace vondrel;

class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nextScreen = nullptr;
    fading = 1.0f;
    fading_direction = -1.0f;
  }
  void TearDown() override { nextScreen = nullptr; }
};

TEST_F(ScreensTest, FieldsOfAnotherScreenTypeAreRefused) {
  const Screen slide = ScreenObject::slide(NewScene("Slide"), newScreen(NewScene("Main menu"), ScreenType::MainMenu));
  const Screen level = ScreenObject::levelScreen(NewScene("L"), 1);
  EXPECT_EQ(slide->next()->screenType, ScreenType::MainMenu);
  EXPECT_EQ(level->level(), 1);
  test::ExpectError([&] { level->next(); }, "FieldDefect",
                    "field 'next' is not accessible for type 'Screen' using 'screenType = Level'");
  test::ExpectError([&] { slide->level(); }, "FieldDefect",
                    "field 'level' is not accessible for type 'Screen' using 'screenType = Slide'");
}

TEST_F(ScreensTest, ASecondChangeWhileOneIsPendingIsDropped) {
  const Screen settings = newScreen(NewScene("Settings"), ScreenType::Settings);
  changeTo(settings, 5.0f);
  EXPECT_EQ(nextScreen, settings);
  EXPECT_EQ(fading, 0.0f);
  EXPECT_EQ(fading_direction, 5.0f);
  fading = 0.5f;
  changeTo(newScreen(NewScene("Exit"), ScreenType::Exit), 3.0f);
  EXPECT_EQ(nextScreen, settings);
  EXPECT_EQ(fading, 0.5f);
  EXPECT_EQ(fading_direction, 5.0f);
}

TEST_F(ScreensTest, TheFadeRectangleIsUploadedOnlyWhileItsShadeChanges) {
  fader = createFader(1.0f);
  ClearDirtyAttributes(*fader);
  // Fading in: a new shade every frame, hidden once clear.
  EXPECT_FALSE(fadeStep(0.5f));
  EXPECT_EQ(GetAttribute<Vec4f>(*fader, "color", 0), (Vec4f{0, 0, 0, 0.5f}));
  EXPECT_TRUE(fader->visible);
  EXPECT_EQ(DirtyAttributes(*fader), std::vector<std::string>{"color"});
  ClearDirtyAttributes(*fader);
  fadeStep(0.6f);
  EXPECT_FALSE(fader->visible);
  EXPECT_EQ(GetAttribute<Vec4f>(*fader, "color", 3), (Vec4f{0, 0, 0, 0}));
  ClearDirtyAttributes(*fader);
  // Below 0 the fade runs on, but nothing more is uploaded.
  fadeStep(0.5f);
  EXPECT_LT(fading, -0.5f);
  EXPECT_TRUE(DirtyAttributes(*fader).empty());
  // A fade-out at 5 per second covers the picture after 0.2 s.
  StartFadeOut(5.0f);
  fadeStep(0.1f);
  EXPECT_FLOAT_EQ(GetAttribute<Vec4f>(*fader, "color", 0)[3], 0.5f);
  fadeStep(0.2f);
  EXPECT_EQ(GetAttribute<Vec4f>(*fader, "color", 0)[3], 1.0f);
}

TEST_F(ScreensTest, ReadyingAScreenFitsItsSceneToTheAspectGiven) {
  initAudioModule();
  if (!mixer->tracks.contains("board")) AddTrack(*mixer, "board", 1.0f);  // one mixer per process
  InitImageTypes();
  loadFont();
  // The credits, built when the last level was won in a 16:9 window; the window was widened since.
  const Scene scene = NewScene("Credits");
  AddShaderGlobal(*scene, "perspective", OrthoWindowAspect(16.0f / 9));
  const Text line = InitText(font, U"A", 1, TEXTCOLOR, VerticalAlignment::Top, HorizontalAlignment::Center, 0,
                             Translate(0, 1, 0) * Scale(0.0007f, 0.0007f, 1));
  Add(*scene, line.mesh);
  ClearDirtyShaderGlobals(*scene);
  readyScreen(*newScreen(scene, ScreenType::Credits), 2.0f);
  EXPECT_EQ(getValue<Mat4>(scene->shaderGlobals.at("perspective"), 0), OrthoWindowAspect(2.0f));
  EXPECT_EQ(DirtyShaderGlobals(*scene), std::vector<std::string>{"perspective"});
  const float s = (16.0f / 9) / 2.0f;
  EXPECT_EQ(line.mesh->instanceTransforms.at(0), Scale(s, s, 1));
  EXPECT_EQ(line.mesh->transform, Translate(0, 1, 0) * Scale(0.0007f, 0.0007f, 1)) << "the scroll's own transform";
}

// Texts follow the window's width up to 16:9 and keep their size against its height beyond.
TEST_F(ScreensTest, TextsFollowTheWidthUpTo16To9) {
  EXPECT_EQ(windowSpaceScale(3.0f / 4), 1.0f);
  EXPECT_EQ(windowSpaceScale(static_cast<float>(1920.0 / 1080.0)), 1.0f) << "a 16:9 window as the engine gives it";
  EXPECT_FLOAT_EQ(windowSpaceScale(32.0f / 9), 0.5f);
}

TEST_F(ScreensTest, SlideLinesSpreadOverTheHeight) {
  struct Case {
    int i, count;
    float size;
    double y;  // before the scaling by k
  };
  for (const Case c : {Case{0, 1, 0.4f, 0.5 - 1.0}, Case{0, 2, 0.5f, 0.5 - 4.0 / 3}, Case{1, 2, 1.0f, 0.5 - 2.0 / 3}}) {
    SCOPED_TRACE(testing::Message() << c.i << " of " << c.count);
    const double k = static_cast<double>(c.size) * FONT_SCALE;
    const auto kf = static_cast<float>(k);
    const Mat4 expected = Scale(kf, kf, 1) * Translate(0, static_cast<float>(c.y / k), 0) * VIEW;
    EXPECT_EQ(slideLineTransform(c.i, c.count, c.size), expected);
  }
}

TEST_F(ScreensTest, OnlyAStoredLevelOfThisBuildContinuesTheRun) {
  struct Case {
    int64_t stored;
    std::optional<int> level;
  };
  for (const Case c : {Case{0, std::nullopt}, Case{1, 1}, Case{2, std::nullopt}, Case{-3, std::nullopt},
                       Case{INT64_MAX, std::nullopt}}) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(continuedLevel(c.stored, 2), c.level);
  }
}

// WCAG 2: the relative luminance of an sRGB colour, its channels linearised.
double relativeLuminance(const Vec3f& srgb) {
  const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(srgb.data[0]) + 0.7152 * linear(srgb.data[1]) + 0.0722 * linear(srgb.data[2]);
}

double contrastRatio(const Vec3f& a, const Vec3f& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What an sRGB swapchain shows for a shader's output: the output is linear light, stored encoded.
Vec3f shown(const Vec3f& linear) {
  const auto encode = [](float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
  };
  return {encode(linear.data[0]), encode(linear.data[1]), encode(linear.data[2])};
}

// The main menu after the credits: both label colours stand out by at least 3:1 from every shade of
// the wallpaper behind the labels, as the screen shows them.
TEST_F(ScreensTest, TheLabelsOfTheMainMenusSecondFormStandOutFromItsWallpaper) {
  const Mesh wallpaper = winningBackground();
  const auto& values = wallpaper->material->attributes;
  const Vec3f one = ToVec3(getValue<Vec4f>(values.at("background1"), 0));
  const Vec3f two = ToVec3(getValue<Vec4f>(values.at("background2"), 0));
  // The wallpaper's vertex stage blends the two colours at any weight, raises the blend to the power
  // 2.2 (into linear light) and adds a glow that grows steeply downwards; the fragment stage adds a
  // grain of at most 0.002; between the corners the shades mix linearly. The lowest label reaches
  // playfield y 0.8 in a landscape window; a corner of a triangle behind it rests at most a cell (0.3)
  // and two wobbles (0.1 each) lower.
  const auto glowAt = [](float y) { return std::pow((y + 1) / 2 * 1.2f, 13.0f) * 0.0005f; };
  const float brightest = glowAt(1.4f) + 0.002f;
  for (const Vec4f& label : {TEXTCOLOR, HIGHLIGHTCOLOR}) {
    double least = INFINITY;
    for (int i = 0; i <= 20; ++i) {
      const float w = static_cast<float>(i) / 20;
      const Vec3f blend = one * (1 - w) + two * w;
      for (const float lift : {0.0f, brightest}) {
        const Vec3f shade = {std::pow(blend.data[0], 2.2f) + lift, std::pow(blend.data[1], 2.2f) + lift,
                             std::pow(blend.data[2], 2.2f) + lift};
        least = std::min(least, contrastRatio(shown(ToVec3(label)), shown(shade)));
      }
    }
    EXPECT_GE(least, 3.0) << toString(label);
    std::printf("label %s: contrast at least %.2f\n", toString(label).c_str(), least);
  }
}

}  // namespace
}  // namespace quorvath
