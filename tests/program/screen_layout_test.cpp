// Every screen's texts laid out, without a window or GPU, for window aspects from tall (3:4) to very
// wide (32:9): each text's box, where the font shader puts its glyphs, lies inside the window, and no
// two texts of a screen overlap; the credits, which scroll through the window, keep every line
// narrower than it and keep their size; the wallpaper of the main menu's second form covers the
// window. Built with the game's own font and levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/matrix.hpp"
#include "game/globals.hpp"
#include "game/menu.hpp"
#include "game/screens.hpp"
#include "game/storedsettings.hpp"
#include "game_state.hpp"
#include "panel.hpp"
#include "text.hpp"

namespace quorvath {
namespace {

using namespace vondrel;

struct Aspect {
  const char* name;
  float value;
};

constexpr Aspect ASPECTS[] = {{"3:4", 3.0f / 4}, {"4:3", 4.0f / 3},   {"16:10", 16.0f / 10},
                              {"16:9", 16.0f / 9}, {"21:9", 21.0f / 9}, {"32:9", 32.0f / 9}};

// A text's glyphs in clip space (-1 .. 1 across the window, y downwards).
struct Box {
  std::string text;
  float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
  bool empty() const { return left > right; }
};

// What the font shader draws of a text mesh in a window of that aspect: each glyph corner p goes to
// M * (p.x, p.y * aspect, p.z, 1), M the mesh's instance transform as the renderer uploads it.
Box boxOf(const MeshObject& mesh, float aspect) {
  Box box;
  box.text = mesh.name;
  const Mat4 m = mesh.applyMeshTransformToInstances ? mesh.transform * mesh.instanceTransforms.at(0)
                                                    : mesh.instanceTransforms.at(0);
  const std::vector<Vec3f>& corners = GetAttribute<Vec3f>(mesh, "vondr_text_position");
  for (size_t i = 0; i + 3 < corners.size(); i += 4) {
    const Vec3f& a = corners[i];
    const Vec3f& c = corners[i + 2];
    // A slot past the text lies at the origin; a glyph without ink (a space) is 1 by 1 pixel.
    if (std::abs(c.data[0] - a.data[0]) <= 1 && std::abs(c.data[1] - a.data[1]) <= 1) continue;
    for (size_t k = i; k < i + 4; ++k) {
      const Vec3f& p = corners[k];
      const Vec3f at = m * Vec3f{p.data[0], p.data[1] * aspect, p.data[2]};
      box.left = std::min(box.left, at.data[0]);
      box.right = std::max(box.right, at.data[0]);
      box.top = std::min(box.top, at.data[1]);
      box.bottom = std::max(box.bottom, at.data[1]);
    }
  }
  return box;
}

bool overlap(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The visible texts of a scene, laid out for the aspect as a screen change or a resize leaves them.
std::vector<Box> layOut(SceneObject& scene, float aspect) {
  fitToWindow(scene, aspect);
  std::vector<Box> boxes;
  for (const Mesh& mesh : scene.meshes) {
    if (!mesh->visible || !mesh->material || mesh->material->theType.name != TEXT_MATERIAL_TYPE.name) continue;
    Box box = boxOf(*mesh, aspect);
    if (!box.empty()) boxes.push_back(box);
  }
  return boxes;
}

struct Shown {
  std::string name;
  Scene scene;
};

class ScreenLayout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::ResetGameState();
    loadFont();
    LEVELS = test::Levels();
    fader = createFader(0);
    backgroundDust = createBackgroundParticles({0.4f, 0.4f, 0.4f, 0.1f}, 10);
    winningDust = createBackgroundParticles({1.4f, 0.3f, 0.3f, 0.8f}, 10);
    volume = 100;
    difficulty = 1.0;
    mainMenu = createMainMenu();
    settingsMenu = createSettingsMenu();
    pauseMenu = createPauseMenu();
  }

  // Every screen that shows texts, with the longest values its texts take.
  static std::vector<Shown> screens() {
    std::vector<Shown> all;
    hasReachedCredits = false;
    all.push_back({"main menu", createMainMenuScene()});
    hasReachedCredits = true;
    all.push_back({"main menu after the credits", createMainMenuScene()});
    hasReachedCredits = false;
    all.push_back({"settings", createSettingsScene()});
    // Both labels the full-screen button shows.
    SetText(fullscreenButton().text, U"On");
    Refresh(fullscreenButton().text);
    all.push_back({"settings, full screen", createSettingsScene()});
    SetText(fullscreenButton().text, U"Off");
    Refresh(fullscreenButton().text);
    all.push_back({"intro", createSlide({{std::u32string(INTRO_TEXT), 0.4f}})});
    for (size_t i = 0; i < LEVELS.size(); ++i) {
      const std::string level = std::to_string(i);
      all.push_back({"next enemy " + level, levelScreen(static_cast<int>(i))->scene});
      all.push_back({"overcome " + level, overcomeSlide(static_cast<int>(i))});
      all.push_back({"pause menu " + level, prepareLevelScene(engine, static_cast<int>(i))});
    }
    all.push_back({"victory", createSlide(victoryLines(123456789, 123456789))});
    return all;
  }
};

TEST_F(ScreenLayout, EveryTextLiesInsideTheWindowApartFromTheOthers) {
  for (Shown& screen : screens()) {
    for (const Aspect& aspect : ASPECTS) {
      SCOPED_TRACE(screen.name + " at " + aspect.name);
      const std::vector<Box> boxes = layOut(*screen.scene, aspect.value);
      EXPECT_FALSE(boxes.empty());
      for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        EXPECT_TRUE(b.left >= -1 && b.right <= 1 && b.top >= -1 && b.bottom <= 1)
            << b.text << " reaches " << b.left << " .. " << b.right << " across, " << b.top << " .. " << b.bottom
            << " down";
        for (size_t j = i + 1; j < boxes.size(); ++j)
          EXPECT_FALSE(overlap(b, boxes[j])) << b.text << " and " << boxes[j].text;
      }
    }
  }
}

// The main menu's wallpaper after the credits covers the window: each vertex circles its place with
// radius 0.1, so the grid less 0.1 on each side is always covered.
TEST_F(ScreenLayout, TheWallpaperCoversTheWindow) {
  const Mesh wallpaper = winningBackground();
  Vec3f low = {1e9f, 1e9f, 0}, high = {-1e9f, -1e9f, 0};
  for (const Vec3f& p : GetAttribute<Vec3f>(*wallpaper, "position"))
    for (int c = 0; c < 2; ++c) {
      low.data[c] = std::min(low.data[c], p.data[c] + 0.1f);
      high.data[c] = std::max(high.data[c], p.data[c] - 0.1f);
    }
  for (const Aspect& aspect : ASPECTS) {
    SCOPED_TRACE(aspect.name);
    const Mat4 shown = OrthoWindowAspect(aspect.value) * VIEW;
    const Vec3f topLeft = shown * low, bottomRight = shown * high;
    EXPECT_LE(topLeft.data[0], -1);
    EXPECT_LE(topLeft.data[1], -1);
    EXPECT_GE(bottomRight.data[0], 1);
    EXPECT_GE(bottomRight.data[1], 1);
  }
}

// The credits scroll, so only their width is bounded by the window: every line is narrower than it.
// Their size is what the window-space scale keeps: up to 16:9 the text keeps its size against the
// window's width, in wider windows its size at 16:9 against the window's height. In clip space, where
// the window is 2 wide and 2 high, the lines' width is then a constant times min(1, 16:9 / aspect), and
// the text's height a constant times min(aspect, 16:9). The constants are measured in a square window,
// outside the table, so that every row, 16:9 included, is compared with a box that can differ from it.
TEST_F(ScreenLayout, TheCreditsKeepTheirSizeWithEveryLineNarrowerThanTheWindow) {
  const auto credits = createCreditsScene();
  const auto& scene = credits.first;
  const auto& text = credits.second;
  const auto boxAt = [&](float aspect) {
    fitToWindow(*scene, aspect);
    return boxOf(*text.mesh, aspect);
  };
  const Box square = boxAt(1.0f);
  ASSERT_FALSE(square.empty());
  for (const Aspect& aspect : ASPECTS) {
    SCOPED_TRACE(aspect.name);
    const Box box = boxAt(aspect.value);
    ASSERT_FALSE(box.empty());
    EXPECT_GT(box.left, -1);
    EXPECT_LT(box.right, 1);
    const float width = (square.right - square.left) * std::min(1.0f, WIDEST_TEXT_ASPECT / aspect.value);
    const float height = (square.bottom - square.top) * std::min(aspect.value, WIDEST_TEXT_ASPECT);
    EXPECT_NEAR(box.right - box.left, width, 1e-4f * width);
    EXPECT_NEAR(box.bottom - box.top, height, 1e-4f * height);
  }
}

}  // namespace
}  // namespace quorvath
