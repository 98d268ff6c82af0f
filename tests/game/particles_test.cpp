// Particle systems and the background dust.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "game/particles.hpp"
#include "game_fixture.hpp"

namespace quorvath {
namespace {

using namespace vondrel;

constexpr Mat4 ZERO = {};

// A system of `count` one-triangle particles whose animation moves them by (1, 0) per second and
// which live `lifetime` seconds; the emitter stands at (0.25, 0.5).
ParticleSystem movers(int count, float rate, float duration, float lifetime = 10) {
  Mesh mesh = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, Translate(0.25f, 0.5f, 0),
                      std::vector<Mat4>(static_cast<size_t>(count), Unit4), InitMaterialData(EMPTY_MATERIAL), "p");
  auto factory = [lifetime] {
    auto move = [](const AnimationState<Mat4>& state, float dt) { return Translate(dt, 0, 0) * state.currentValue; };
    return std::pair{NewAnimation<Mat4>(move, lifetime, AnimationDirection::Forward, 1), lifetime};
  };
  return newParticleSystem(mesh, count, duration, rate, factory);
}

int alive(const ParticleSystem& system) {
  return static_cast<int>(std::count_if(system.lifetimes.begin(), system.lifetimes.end(), [](float l) { return l > 0; }));
}

using ParticleTest = test::GameTest;

TEST_F(ParticleTest, ANewSystemIsAHiddenInactiveCopy) {
  Mesh mesh = NewMesh({{0, 0, 0}}, {}, {}, Unit4, {Unit4, Unit4}, InitMaterialData(EMPTY_MATERIAL), "p");
  ParticleSystem system = newParticleSystem(mesh, 2, 1, 10, nullptr);
  EXPECT_NE(system.mesh, mesh);
  EXPECT_FALSE(system.mesh->visible);
  EXPECT_FALSE(system.mesh->applyMeshTransformToInstances);
  EXPECT_TRUE(mesh->visible);
  EXPECT_EQ(system.lifetimes, std::vector<float>(2, 0.0f));
  EXPECT_EQ(system.animations.size(), 2u);
  EXPECT_EQ(startTime(system), 0);
  setStartTime(system, 3);
  EXPECT_EQ(system.endTime, 3 + system.duration);
}

TEST_F(ParticleTest, BirthsAreAtMostOnePerUpdateAndSpacedByTheRate) {
  const struct {
    float rate;
    float dt;
    int updates;
    int births;  // expected after the updates
  } cases[] = {
      {100, 0.016f, 10, 10},  // slower than the rate: one per update, never more
      {1000, 0.016f, 10, 10},
      {3, 0.1f, 30, 8},  // t = 1.1 .. 4.0: a birth whenever t > last + 1/3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", dt " << c.dt);
    ParticleSystem system = movers(50, c.rate, 100);
    setStartTime(system, 1.0);
    double t = 1.0;
    for (int i = 0; i < c.updates; ++i) {
      t += c.dt;
      const int before = alive(system);
      update(system, c.dt, t);
      EXPECT_LE(alive(system) - before, 1);
    }
    EXPECT_EQ(alive(system), c.births);
    EXPECT_TRUE(system.mesh->visible);
  }
}

TEST_F(ParticleTest, NewbornsStartAtTheEmitterAndMoveByTheirAnimation) {
  ParticleSystem system = movers(3, 1000, 100);
  setStartTime(system, 1.0);
  update(system, 0.01f, 1.01);
  const Mat4 born = system.mesh->instanceTransforms[0];
  EXPECT_EQ(Position(born), (Vec3f{0.25f, 0.5f, 0}));
  for (int axis = 0; axis < 2; ++axis) {
    EXPECT_GE(Scaling(born).data[axis], 0.5f);
    EXPECT_LE(Scaling(born).data[axis], 1.5f);
  }
  EXPECT_EQ(system.mesh->instanceTransforms[1], ZERO);
  update(system, 0.5f, 1.02);
  EXPECT_NEAR(Position(system.mesh->instanceTransforms[0]).data[0], 0.75f, 1e-6f);
}

TEST_F(ParticleTest, InactiveSystemsBearNothingButTheLivingGoOn) {
  ParticleSystem silent = movers(4, 1000, 100);
  for (int i = 1; i <= 20; ++i) update(silent, 0.1f, 0.1 * i);  // start time 0: never started
  EXPECT_EQ(alive(silent), 0);

  ParticleSystem brief = movers(4, 1000, 0.05f);
  setStartTime(brief, 1.0);
  update(brief, 0.01f, 1.01);
  update(brief, 0.1f, 1.11);  // past the end: no birth
  EXPECT_EQ(alive(brief), 1);
  setStartTime(brief, 0.0);
  update(brief, 0.1f, 1.21);
  EXPECT_EQ(alive(brief), 1);
  EXPECT_NEAR(Position(brief.mesh->instanceTransforms[0]).data[0], 0.45f, 1e-6f);
}

TEST_F(ParticleTest, TheDeadAreHiddenByAZeroTransformAndRecycled) {
  ParticleSystem system = movers(1, 1000, 100, 0.05f);
  setStartTime(system, 1.0);
  update(system, 0.01f, 1.01);
  ASSERT_NE(system.mesh->instanceTransforms[0], ZERO);
  update(system, 0.06f, 1.07);  // ages past its lifetime, still drawn this update
  setStartTime(system, 0.0);
  update(system, 0.01f, 1.08);  // dead, and nothing is born
  EXPECT_EQ(system.mesh->instanceTransforms[0], ZERO);
  setStartTime(system, 1.0);
  update(system, 0.01f, 1.09);  // the slot is born again
  EXPECT_GT(system.lifetimes[0], 0);
  EXPECT_NE(system.mesh->instanceTransforms[0], ZERO);

  resetParticles(system);
  EXPECT_EQ(alive(system), 0);
  EXPECT_EQ(startTime(system), 0);
  EXPECT_EQ(system.lastSpawn, 0);
}

// The mesh's active instances end after the last particle shown: a birth past it grows the range, the
// death of the last one shrinks it, none shown gives 0. Every instance past the range holds the zero
// transform, so drawing only the range shows what drawing all would.
TEST_F(ParticleTest, ActiveInstancesEndAfterTheLastParticleShown) {
  ParticleSystem system = movers(5, 1000, 100);
  const std::vector<float> lifetimes = {1, 1, 0.05f};  // then 1 for every later birth
  size_t births = 0;
  system.factory = [&] {
    const float lifetime = births < lifetimes.size() ? lifetimes[births] : 1;
    births += 1;
    auto move = [](const AnimationState<Mat4>& state, float dt) { return Translate(dt, 0, 0) * state.currentValue; };
    return std::pair{NewAnimation<Mat4>(move, lifetime, AnimationDirection::Forward, 1), lifetime};
  };
  const struct {
    const char* what;
    double start;  // start time set before the update
    float dt;
    double t;
    int64_t active;
  } steps[] = {
      {"first birth", 1.0, 0.01f, 1.01, 1},
      {"second birth", 1.0, 0.01f, 1.02, 2},
      {"third birth, the short-lived one", 1.0, 0.01f, 1.03, 3},
      {"silent: the third ages past its life, still shown", 0.0, 0.1f, 1.13, 3},
      {"the last one is dead", 0.0, 0.1f, 1.23, 2},
      {"a birth in the dead slot", 1.0, 0.01f, 1.24, 3},
      {"silent: all age past their lives, still shown", 0.0, 5.0f, 6.24, 3},
      {"none shown", 0.0, 0.01f, 6.25, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    setStartTime(system, step.start);
    update(system, step.dt, step.t);
    const MeshObject& mesh = *system.mesh;
    EXPECT_EQ(mesh.activeInstances, step.active);
    if (step.active > 0) {
      EXPECT_NE(mesh.instanceTransforms[static_cast<size_t>(step.active - 1)], ZERO);
    }
    for (size_t i = static_cast<size_t>(step.active); i < mesh.instanceTransforms.size(); ++i)
      EXPECT_EQ(mesh.instanceTransforms[i], ZERO) << "instance " << i;
  }
}

TEST_F(ParticleTest, BackgroundDustHasThreeEqualShadesAndStartsAtOneSecond) {
  ParticleSystem dust = createBackgroundParticles({0.4f, 0.4f, 0.4f, 0.1f}, 600);
  EXPECT_EQ(dust.count, 600);
  EXPECT_EQ(dust.rate, 3);
  EXPECT_EQ(dust.duration, 360000);
  EXPECT_EQ(startTime(dust), 1.0);
  EXPECT_EQ(Position(dust.mesh->transform), (Vec3f{-0.5f, 1.5f, 0}));
  std::map<float, int> shades;
  for (float glow : GetAttribute<float>(*dust.mesh, "glow")) ++shades[glow];
  EXPECT_EQ(shades, (std::map<float, int>{{0.0f, 200}, {0.05f, 200}, {0.3f, 200}}));
  const std::vector<float>& glow = GetAttribute<float>(*dust.mesh, "glow");
  EXPECT_FALSE(std::is_sorted(glow.begin(), glow.end()));  // shuffled

  // Run ahead as the game does: the specks drift up and to the right.
  for (int i = 0; i <= 100; ++i) update(dust, 0.1f, 1.0 + 0.1 * i);
  EXPECT_GT(alive(dust), 25);
  const Vec3f speck = Position(dust.mesh->instanceTransforms[0]);
  EXPECT_GT(speck.data[0], -0.5f);
  EXPECT_LT(speck.data[1], 1.5f);
}

}  // namespace
}  // namespace quorvath
