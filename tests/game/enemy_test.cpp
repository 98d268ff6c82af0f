// The enemy, on small hand-made models; the real models are checked with the levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio.hpp"
#include "game/enemy.hpp"
#include "game/globals.hpp"
#include "game_fixture.hpp"
#include "resources.hpp"

namespace quorvath {
namespace {

using namespace vondrel;

// Four triangles side by side, at depths the enemy must flatten.
MeshObject fourTriangles() {
  // Each k adds one triangle spanning x to x + 1 for x from -2 to 1; its corners sit at the depths
  // 0.5, -1 and 2, so any depth left in the enemy shows.
  std::vector<Vec3f> corners;
  for (int k = 0; k < 4; ++k) {
    const auto x = static_cast<float>(k) - 2;
    corners.insert(corners.end(), {{x, 1, 0.5f}, {x + 1, 1, -1}, {x, 2, 2}});
  }
  // ModelOf indexes the corners three by three, so triangle k is corners 3k to 3k + 2.
  return test::ModelOf(corners);
}

// Entry 1 of "glow" belongs to the body instance; entry 0 is the halo's fixed 0.5.
float bodyGlow(const Enemy& enemy) { return GetAttribute<float>(*enemy.mesh, "glow", 1); }

using EnemyTest = test::GameTest;

TEST_F(EnemyTest, ConstructionFlattensScalesAndAddsAHalo) {
  const MeshObject model = fourTriangles();
  Enemy enemy = newEnemy(model);
  EXPECT_EQ(enemy.health, 4);
  // The indexed model comes out unindexed, one vertex per corner, so triangle k owns vertices 3k
  // to 3k + 2.
  ASSERT_EQ(enemy.mesh->vertexCount, 12);
  EXPECT_EQ(enemy.mesh->indexType, MeshIndexType::None);
  const std::vector<Vec3f>& positions = GetAttribute<Vec3f>(*enemy.mesh, "position");
  // Corner 1 is (-1, 1, -1); scaled by 0.2 with its depth dropped it becomes (-0.2, 0.2, 0).
  // Likewise corner 11, (1, 2, 2), becomes (0.2, 0.4, 0).
  EXPECT_EQ(positions[1], (Vec3f{-0.2f, 0.2f, 0}));
  EXPECT_EQ(positions[11], (Vec3f{0.2f, 0.4f, 0}));
  // resetEnemy writes this copy back.
  EXPECT_EQ(enemy.intactPositions, positions);
  for (const Vec4f& color : GetAttribute<Vec4f>(*enemy.mesh, "color")) EXPECT_EQ(color, (Vec4f{1, 1, 1, 1}));
  // The enemy whitens its own vertices; the model passed in is left black.
  EXPECT_EQ(GetAttribute<Vec4f>(model, "color", 0), (Vec4f{}));  // the model keeps its own colours

  // Instance 0 is the halo, slightly larger in x and y, drawn at transparency 0.9 and glow 0.5.
  // Instance 1 is the body, untransformed.
  EXPECT_EQ(enemy.mesh->instanceTransforms, (std::vector<Mat4>{Scale(1.01f, 1.01f, 1), Unit4}));
  EXPECT_EQ(GetAttribute<float>(*enemy.mesh, "transparency"), (std::vector<float>{0.9f, 0}));
  EXPECT_EQ(GetAttribute<float>(*enemy.mesh, "glow"), (std::vector<float>{0.5f, 0}));
  EXPECT_EQ(enemy.baseTransform, Translate(0.5f, 0.3f, 0));
  EXPECT_EQ(enemy.particles.count, 5000);
  EXPECT_EQ(enemy.mesh->material->theType, DEFAULT_MATERIAL);
  EXPECT_EQ(enemy.particles.mesh->material, TEXTURELESS);
}

TEST_F(EnemyTest, AHitRemovesExactlyOneTriangleAndTheLastBeatsTheEnemy) {
  Enemy enemy = newEnemy(fourTriangles());
  // The index 3 is the first vertex of triangle 1, so only vertices 3 to 5 are zeroed.
  hit(enemy, {0.4f, 0.3f, 0}, 3, 2.0f);
  const std::vector<Vec3f>& positions = GetAttribute<Vec3f>(*enemy.mesh, "position");
  for (size_t i = 0; i < 12; ++i)
    EXPECT_EQ(positions[i] == (Vec3f{0, 0, 0}), i >= 3 && i < 6) << i;
  EXPECT_EQ(enemy.health, 3);
  // One hit adds 0.1 glow to the body.
  EXPECT_NEAR(bodyGlow(enemy), 0.1f, 1e-6f);
  EXPECT_EQ(Position(enemy.particles.mesh->transform), (Vec3f{0.4f, 0.3f, 0}));
  EXPECT_EQ(startTime(enemy.particles), 2.0);
  EXPECT_TRUE(enemy.hitAnimation.playing);
  EXPECT_EQ(test::Plays("hit_enemy_01"), 1);
  EXPECT_EQ(test::Plays("hit_enemy_02"), 1);

  // Indices 0, 6 and 9 take out the three triangles left. The last one zeroes the base transform,
  // and the next update copies that onto the mesh.
  for (int64_t i : {0, 6, 9}) hit(enemy, {0.5f, 0.3f, 0}, i, 2.1f);
  EXPECT_EQ(enemy.health, 0);
  EXPECT_EQ(enemy.baseTransform, Mat4{});
  update(enemy, 2.2f, 0.01f);
  EXPECT_EQ(enemy.mesh->transform, Mat4{});

  resetEnemy(enemy);
  EXPECT_EQ(enemy.health, 4);
  EXPECT_EQ(GetAttribute<Vec3f>(*enemy.mesh, "position"), enemy.intactPositions);
  EXPECT_EQ(enemy.baseTransform, Translate(0.5f, 0.3f, 0));
  // Reset also clears the particles' start time.
  EXPECT_EQ(startTime(enemy.particles), 0);
}

TEST_F(EnemyTest, GlowRisesPerHitToOneAndFadesByTheFrameTime) {
  Enemy enemy = newEnemy(fourTriangles());
  for (int i = 0; i < 5; ++i) {
    enemy.health = 4;  // hits of one triangle over and over: only the glow matters here
    hit(enemy, {}, 0, 1.0f);
  }
  EXPECT_NEAR(bodyGlow(enemy), 0.5f, 1e-6f);
  // Ten frames of 0.05 s bring the glow from 0.5 down to exactly 0.
  for (int i = 0; i < 10; ++i) update(enemy, 1.0f + 0.05f * static_cast<float>(i), 0.05f);
  EXPECT_EQ(bodyGlow(enemy), 0.0f);

  // Twelve hits of 0.1 would make 1.2, but the glow stops at 1.
  for (int i = 0; i < 12; ++i) hit(enemy, {}, 0, 1.0f);
  EXPECT_EQ(bodyGlow(enemy), 1.0f);
}

TEST_F(EnemyTest, TheFlinchShrinksTurnsAndReturnsAndAHitRestartsIt) {
  Enemy enemy = newEnemy(fourTriangles());
  // Pushes the roar far away so that only the flinch runs.
  enemy.nextRoar = 1e9f;
  hit(enemy, {}, 0, 1.0f);
  update(enemy, 1.0f, 0.04f);  // near the turning point of the first swing
  const Mat4 flinched = enemy.mesh->transform;
  EXPECT_LT(Scaling(flinched).data[0], 0.95f);
  // A second hit sets the flinch back to the unit matrix and starts it over.
  hit(enemy, {}, 3, 1.0f);
  EXPECT_EQ(enemy.hitAnimation.currentValue, Unit4);
  // Forty frames of 0.01 s are 0.4 s.
  for (int i = 0; i < 40; ++i) update(enemy, 1.0f, 0.01f);  // 0.4 s: the flinch is over
  EXPECT_FALSE(enemy.hitAnimation.playing);
  EXPECT_NEAR(Scaling(enemy.mesh->transform).data[0], 1.0f, 1e-5f);
  // What is left is the bobbing: up to 0.03 above or below the base.
  EXPECT_NEAR(Position(enemy.mesh->transform).data[1], 0.3f, 0.0301f);
}

TEST_F(EnemyTest, RoarsAtTheDrawnTimeAndDrawsTheNext) {
  Enemy enemy = newEnemy(fourTriangles());
  EXPECT_GE(enemy.nextRoar, 0);
  // The first roar is drawn within the first 30 s.
  EXPECT_LE(enemy.nextRoar, 30);
  const float due = enemy.nextRoar;
  // One frame before it is due, nothing plays; the frame reaching the due time plays it.
  update(enemy, due - 0.01f, 0.01f);
  EXPECT_EQ(test::Plays("roar2"), 0);
  update(enemy, due, 0.01f);
  EXPECT_EQ(test::Plays("roar2"), 1);
  EXPECT_GE(enemy.nextRoar, due);
  EXPECT_LE(enemy.nextRoar, due + 30);
  // The newest playback on "effects" is the roar; its left level is drawn between 0.3 and 0.4.
  const Playback& roar = mixer->tracks.at("effects").playing.back().second;
  EXPECT_GE(roar.levelLeft, 0.3f);
  EXPECT_LE(roar.levelLeft, 0.4f);
}

}  // namespace
}  // namespace quorvath

namespace quorvath {
namespace {

using namespace vondrel;

// The real models: one hit point per triangle of the model's first mesh, flattened and scaled.
TEST_F(EnemyTest, RealModelsGiveOneHitPointPerTriangle) {
  for (const char* path : {"levels/chaos/enemy.glb", "levels/death/enemy.glb"}) {
    SCOPED_TRACE(path);
    // The first mesh of the first model in the file.
    const Mesh model = toSeq(LoadMeshes(path, DEFAULT_MATERIAL, "default").at(0)).at(0);
    // An unindexed mesh has three vertices per triangle; otherwise the triangles are counted from
    // its indices.
    const int64_t triangles = model->indexType == MeshIndexType::None ? model->vertexCount / 3 : IndicesCount(*model) / 3;
    const Enemy enemy = newEnemy(path);
    EXPECT_EQ(enemy.health, triangles);
    EXPECT_GT(enemy.health, 0);
    float reach = 0, modelReach = 0;
    for (const Vec3f& p : GetAttribute<Vec3f>(*enemy.mesh, "position")) {
      EXPECT_EQ(p.data[2], 0);
      reach = std::max(reach, std::abs(p.data[0]));
    }
    for (const Vec3f& p : GetAttribute<Vec3f>(*model, "position")) modelReach = std::max(modelReach, std::abs(p.data[0]));
    // The widest |x| shrinks to 0.2 of the model's, the same scaling the hand-made model shows.
    EXPECT_NEAR(reach, 0.2f * modelReach, 1e-5f);
    EXPECT_EQ(enemy.mesh->instanceTransforms[0], Scale(1.01f, 1.01f, 1));
    EXPECT_EQ(enemy.mesh->material->theType, DEFAULT_MATERIAL);
  }
}

}  // namespace
}  // namespace quorvath
