// Levels: loading the real level directories, the scene, the frame update with its sub-steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio.hpp"
#include "core/color.hpp"
#include "game/globals.hpp"
#include "game/levels.hpp"
#include "game/shaders.hpp"
#include "game_fixture.hpp"

namespace quorvath {
namespace {

using namespace vondrel;

class LevelTest : public test::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    ASSERT_EQ(test::Levels().size(), 2u);
    for (const Level& level : test::Levels()) resetLevel(*level);
  }
};

Vec4f wallpaperValue(const LevelObject& level, const char* name) {
  return getValue<Vec4f>(level.background->material->attributes.at(name), 0);
}

TEST_F(LevelTest, BothLevelsLoadInDirectoryOrderWithTheirDefinitions) {
  const struct {
    const char* name;
    const char* type;
    const char* background1;
    const char* background2;
  } expected[] = {{"The Leviathan", "chaos", "00003fff", "000002ff"}, {"The Grim Reaper", "death", "290029ff", "110011ff"}};
  for (size_t i = 0; i < 2; ++i) {
    const LevelObject& level = *test::Levels()[i];
    SCOPED_TRACE(level.name);
    EXPECT_EQ(level.name, expected[i].name);
    EXPECT_EQ(level.type, expected[i].type);
    EXPECT_EQ(level.background->material->theType, BACKGROUND_MATERIAL);
    EXPECT_EQ(level.background->material->name, "wallpaper material");
    EXPECT_EQ(wallpaperValue(level, "background1"), ToRGBA(expected[i].background1));
    EXPECT_EQ(wallpaperValue(level, "background2"), ToRGBA(expected[i].background2));
    EXPECT_TRUE(mixer->sounds.contains(level.name));  // the music, under the level's name
    EXPECT_GT(level.enemy.health, 0);
    EXPECT_EQ(level.walls[1].mesh->transform, Translate(0.5f, -0.24f, 0));
    EXPECT_EQ(level.masks[3]->transform, Translate(0, 51.5f, 0));
    // The grid of 10 × 10 cells of 0.3 is centred on the playfield.
    const std::vector<Vec3f>& grid = GetAttribute<Vec3f>(*level.background, "position");
    EXPECT_EQ(grid.size(), 121u);
    EXPECT_NEAR(grid[60].data[0], 0.5f, 1e-6f);
    EXPECT_NEAR(grid[60].data[1], 0.5f, 1e-6f);
  }
}

TEST_F(LevelTest, TheSceneListsTheMeshesInDrawingOrder) {
  const LevelObject& level = *test::Levels()[0];
  const Scene scene = generateScene(level);
  EXPECT_EQ(scene->name, level.name);
  const std::vector<Mesh> expected = {level.background,      level.walls[0].mesh,  level.walls[1].mesh,
                                      level.walls[2].mesh,   level.enemy.mesh,     level.player.mesh,
                                      level.ball.mesh,       level.enemy.particles.mesh, level.ball.dust.mesh,
                                      level.masks[0],        level.masks[1],       level.masks[2],
                                      level.masks[3]};
  EXPECT_EQ(scene->meshes, expected);
}

// The renderer gives each material type one sampler array (or single uniforms): a level whose model
// brought a second texture, or a second wallpaper, must fail here rather than at a player's start.
TEST_F(LevelTest, EveryLevelSceneFitsTheShadersMaterialSlots) {
  for (const Level& level : test::Levels()) {
    SCOPED_TRACE(level->name);
    const Scene scene = generateScene(*level);
    for (const ShaderPair& pair : shaderPairs())
      EXPECT_LE(GetMaterials(*scene, pair.first).size(), materialSlots(pair)) << pair.first.name;
    EXPECT_EQ(GetMaterials(*scene, DEFAULT_MATERIAL).size(), 2u);  // TEXTURELESS and the model's own
    for (const Mesh& mesh : scene->meshes) {
      const MaterialType& type = mesh->material->theType;
      EXPECT_TRUE(type == DEFAULT_MATERIAL || type == BACKGROUND_MATERIAL) << mesh->name << ": " << type.name;
    }
  }
}

TEST_F(LevelTest, FramesArePlayedInPiecesOfAtMost20MsAndBallStepsOfAtMostAMillisecondAndTenPerPiece) {
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float INF = std::numeric_limits<float>::infinity();
  const struct {
    float dt;
    int steps;
  } steps[] = {{0.0167f, 10}, {0.0004f, 1}, {0.05f, 10}, {0.0035f, 3}, {0.001f, 1}, {0, 1}, {NaN, 1}, {INF, 10}};
  for (const auto& c : steps) EXPECT_EQ(ballSteps(c.dt), c.steps) << c.dt;
  // Frames of 50 fps and faster are one piece, so they play as they always did.
  const struct {
    float dt;
    int pieces;
  } pieces[] = {{0.0167f, 1}, {0.0004f, 1}, {0.02f, 1}, {0.021f, 2}, {0.05f, 3},
                {0.25f, 13},  {0, 1},       {NaN, 1},   {INF, MAX_PIECES}, {1e9f, MAX_PIECES}};
  for (const auto& c : pieces) EXPECT_EQ(framePieces(c.dt), c.pieces) << c.dt;
}

TEST_F(LevelTest, StartPlaysTheMusicAndASilentSlide) {
  const LevelObject& level = *test::Levels()[1];
  start(level);
  EXPECT_EQ(test::Plays(level.name, "background"), 1);
  EXPECT_EQ(test::Plays("board", "board"), 1);
  EXPECT_EQ(GetLevel(*mixer, "board"), 0.0f);
  const Playback& music = mixer->tracks.at("background").playing.back().second;
  EXPECT_TRUE(music.loop);
}

TEST_F(LevelTest, AFrameMovesTheBallByItsSubStepsAndRenewsTheWallpaperTime) {
  LevelObject& level = *test::Levels()[0];
  level.player.ballResting = false;
  level.ball.mesh->transform = Translate(0.5f, 0.7f, 0);
  level.ball.direction = {0, -1};
  level.background->material->dirtyAttributes.clear();
  EXPECT_EQ(update(level, 2.5f, 0.0167f), 0);
  EXPECT_NEAR(Position(level.ball.mesh->transform).data[1], 0.7f - 0.9f * 0.0167f, 1e-5f);
  EXPECT_EQ(getValue<float>(level.background->material->attributes.at("t"), 0), 2.5f);
  EXPECT_EQ(level.background->material->dirtyAttributes, std::vector<std::string>{"t"});
  EXPECT_EQ(ballSteps(0.0167f), 10);
}

TEST_F(LevelTest, ABeatenEnemyStopsTheMusicOnceAndSlowsTheBall) {
  LevelObject& level = *test::Levels()[0];
  const int triangles = level.enemy.health;
  const auto beat = [&] {
    for (int k = 0; k < triangles; ++k) hit(level.enemy, {}, 3 * k, 1.0f);
  };
  const auto& music = mixer->tracks.at("background").playing;
  start(level);
  beat();
  EXPECT_TRUE(won(level));
  EXPECT_FALSE(lost(level));
  update(level, 1.0f, 0.01f);
  EXPECT_TRUE(music.empty());
  EXPECT_EQ(level.ball.speed, 0.1f);
  // The win starts "wind" in that frame; the beaten level runs on through the second of fade-out.
  Play(*mixer, "wind", "background", true, true, 1.0f);
  for (int frame = 1; frame <= 60; ++frame) update(level, 1.0f + 0.017f * static_cast<float>(frame), 0.017f);
  EXPECT_EQ(test::Plays("wind", "background"), 1);
  EXPECT_EQ(music.size(), 1u);

  resetLevel(level);
  EXPECT_EQ(level.enemy.health, triangles);
  EXPECT_EQ(level.ball.speed, 0.9f);
  // Entered again, the level stops its music again when beaten.
  start(level);
  beat();
  update(level, 1.0f, 0.01f);
  EXPECT_TRUE(music.empty());
  resetLevel(level);
  setLife(level.player, 0);
  EXPECT_TRUE(lost(level));
}

// A stall plays like the same time in short frames: one frame of 0.6 s at game speed 2 does not carry
// the ball through the board, and the board's braking slows it at any frame rate without turning it.
TEST_F(LevelTest, ALongFramePlaysLikeShortOnes) {
  LevelObject& level = *test::Levels()[0];
  difficulty = 2.0;
  level.player.ballResting = false;
  level.ball.mesh->transform = Translate(level.player.position.data[0], 0.93f, 0);
  level.ball.direction = {0, 1};
  update(level, 1.0f, 0.6f);
  EXPECT_EQ(level.player.lives, 3);
  EXPECT_EQ(bounced, 1);
  EXPECT_FALSE(level.player.ballResting);

  difficulty = 1.0;
  for (const float fps : {10.0f, 60.0f, 240.0f}) {
    SCOPED_TRACE(testing::Message() << fps << " fps");
    resetLevel(level);
    level.player.position.data[0] = 0.3f;
    level.player.velocity = 2.0f;  // and no key held
    float t = 0;
    for (int frame = 0; frame < static_cast<int>(0.2f * fps); ++frame) {
      t += 1 / fps;
      update(level, t, 1 / fps);
      ASSERT_GE(level.player.velocity, 0.0f);
    }
    // 2 e^(-15 × 0.2) is 0.0996; the steps of a frame (or of a piece) brake a little harder.
    EXPECT_GT(level.player.velocity, 0.05f);
    EXPECT_LT(level.player.velocity, 0.1f);
  }
  // The board on its own: a step of 1/15 s or longer stops it.
  level.player.velocity = 2.0f;
  update(level.player, 0.1f);
  EXPECT_EQ(level.player.velocity, 0.0f);
}

TEST_F(LevelTest, DisablingTheShadowCollapsesTheTrailOntoTheBall) {
  LevelObject& level = *test::Levels()[0];
  level.ball.mesh->instanceTransforms[0] = Translate(0.3f, 0.3f, 0);
  disableBallShadow(level);
  for (const Mat4& instance : level.ball.mesh->instanceTransforms) EXPECT_EQ(instance, Translate(0.3f, 0.3f, 0));
}

}  // namespace
}  // namespace quorvath
