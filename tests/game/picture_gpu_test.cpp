// One frame of each level scene on the real driver with the validation layer on, read back: the
// wallpaper's two colours, the enemy's silhouette, the board and the ball; and the pipelines drawing in
// the game's order (background, default, panel, text, fading).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/color.hpp"
#include "core/imagetypes.hpp"
#include "engine.hpp"
#include "game/globals.hpp"
#include "game/levels.hpp"
#include "game/shaders.hpp"
#include "game_state.hpp"
#include "panel.hpp"
#include "support/shared_engine.hpp"

namespace quorvath {
namespace {

using namespace vondrel;
using vondrel::test::ExpectColor;
using vondrel::test::FrameCapture;
using vondrel::test::Rgba;
using vondrel::test::SrgbByte;

Rgba Srgb(const Vec4f& linear) {
  return {SrgbByte(linear.data[0]), SrgbByte(linear.data[1]), SrgbByte(linear.data[2]), 255};
}

int difference(const Rgba& a, const Rgba& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

class LevelPicture : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    test::ResetGameState();
    engine = &vondrel::test::SharedEngineWithRenderer(shaderPairs(), {0, 0, 0, 0});
    aspect = GetAspectRatio(*engine);
    level = test::Levels().at(static_cast<size_t>(GetParam()));
    resetLevel(*level);
    // A few frames at rest: the enemy takes its place and the ball lies on the board.
    for (int i = 1; i <= 3; ++i) update(*level, 0.5f + 0.016f * static_cast<float>(i), 0.016f);
    scene = generateScene(*level);
    AddShaderGlobal(*scene, "perspective", OrthoWindowAspect(aspect));
    AddShaderGlobal(*scene, "view", VIEW);
  }

  void TearDown() override {
    if (scene->loaded) UnloadScene(*engine, scene);
    vondrel::test::ExpectNoValidationError();
  }

  // Draws the scene once and keeps the frame.
  void draw(FrameCapture& capture) {
    if (!scene->loaded) LoadScene(*engine, scene);
    RenderScene(*engine, scene);
    ASSERT_GE(capture.frames(), 1);
  }

  // The clip-space position of a playfield point, as the game's view and projection place it.
  Vec2f clip(float x, float y) const {
    const Vec3f p = OrthoWindowAspect(aspect) * VIEW * Vec3f{x, y, 0};
    return {p.data[0], p.data[1]};
  }
  Rgba at(const FrameCapture& capture, float x, float y) const {
    const Vec2f c = clip(x, y);
    return capture.At(c.data[0], c.data[1]);
  }

  // The centre of the enemy's largest triangle, on the playfield.
  Vec2f enemyPoint() const {
    const std::vector<Vec3f>& p = GetAttribute<Vec3f>(*level->enemy.mesh, "position");
    float best = -1;
    Vec3f centre{};
    for (size_t i = 0; i + 2 < p.size(); i += 3) {
      const Vec3f u = p[i + 1] - p[i], v = p[i + 2] - p[i];
      const float area = std::abs(u.data[0] * v.data[1] - u.data[1] * v.data[0]);
      if (area > best) {
        best = area;
        centre = (p[i] + p[i + 1] + p[i + 2]) / 3.0f;
      }
    }
    const Vec3f placed = level->enemy.mesh->transform * centre;
    return {placed.data[0], placed.data[1]};
  }

  Engine* engine = nullptr;
  float aspect = 1;
  Level level;
  Scene scene;
};

TEST_P(LevelPicture, ShowsWallpaperEnemyBoardAndBall) {
  FrameCapture capture;
  draw(capture);
  const Rgba wallpaper = at(capture, 0.1f, 0.6f);
  const Rgba enemy = at(capture, enemyPoint().data[0], enemyPoint().data[1]);
  const float boardX = level->player.position.data[0];
  const Rgba board = at(capture, boardX + 0.06f, 0.97f);
  const Rgba ball = at(capture, boardX, 0.94f);

  // The wallpaper mixes its two colours: every channel lies between theirs. The point lies high enough
  // that the glow of the bottom rows adds at most a byte or two.
  const MaterialDataObject& paper = *level->background->material;
  const Vec4f one = getValue<Vec4f>(paper.attributes.at("background1"), 0);
  const Vec4f two = getValue<Vec4f>(paper.attributes.at("background2"), 0);
  const int got[3] = {wallpaper.r, wallpaper.g, wallpaper.b};
  for (int c = 0; c < 3; ++c) {
    const float lo = std::min(one.data[c], two.data[c]) * 255, hi = std::max(one.data[c], two.data[c]) * 255;
    EXPECT_GE(got[c], lo - 6) << "wallpaper channel " << c;
    EXPECT_LE(got[c], hi + 6) << "wallpaper channel " << c;
  }
  EXPECT_GT(wallpaper.r + wallpaper.g + wallpaper.b, 15) << "wallpaper drawn";

  ExpectColor(board, Srgb(ToRGBA("EEEEEEFF")), "board", 4);
  // The ball: a blue fan, (0.4, 0.4, 0.8) at the centre to (0.53, 0.53, 1) at the rim.
  EXPECT_GE(ball.b, SrgbByte(0.8f) - 4);
  EXPECT_GE(ball.r, SrgbByte(0.4f) - 4);
  EXPECT_LE(ball.r, SrgbByte(0.54f) + 4);

  // The enemy's silhouette: its triangles cover the wallpaper, and only where they lie.
  level->enemy.mesh->visible = false;
  RenderScene(*engine, scene);
  EXPECT_GT(difference(enemy, at(capture, enemyPoint().data[0], enemyPoint().data[1])), 30) << "enemy drawn";
  EXPECT_LE(difference(wallpaper, at(capture, 0.1f, 0.6f)), 6) << "wallpaper unchanged";
  level->enemy.mesh->visible = true;
}

// A panel over the board and a half-dark fade over all: the panel covers the game objects, and the
// fade darkens everything, the panel included.
TEST_P(LevelPicture, PipelinesDrawInTheGamesOrder) {
  const Vec2f board = clip(level->player.position.data[0], 0.97f);
  Panel cover = InitPanel(Translate(board.data[0] - 0.1f, board.data[1] - 0.1f, 0) * Scale(0.2f, 0.2f / aspect, 1),
                          {1, 0, 0, 1}, EMPTY_TEXTURE, HorizontalAlignment::Left, VerticalAlignment::Top);
  Add(*scene, cover.mesh);
  Mesh fader = Rect(2, 2, "000000ff", InitMaterialData(EMPTY_MATERIAL, ""));
  UpdateAttributeData(*fader, "color", std::vector<Vec4f>(4, Vec4f{0, 0, 0, 0.5f}));
  SetMaterial(*fader, InitMaterialData(fadingMaterial, "fader"));
  Add(*scene, fader);

  FrameCapture capture;
  draw(capture);
  ExpectColor(capture.At(board.data[0], board.data[1]), Srgb({0.5f, 0, 0, 1}), "panel over the board, faded", 4);
  ExpectColor(at(capture, level->player.position.data[0] + 0.12f, 0.97f), Srgb(ToRGBA("EEEEEEFF") * 0.5f),
              "board beside the panel, faded", 4);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelPicture, ::testing::Values(0, 1));

}  // namespace
}  // namespace quorvath
