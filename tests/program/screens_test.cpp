// Screens without a window: the screen record, pending changes, the fade and its rectangle, slide
// layout and which stored level a run continues at.
#include "game/screens.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quorvath
