// A level played headless for two simulated minutes by an autopilot that keeps the board under the
// ball, at a low and a high frame rate. Checks, frame by frame: the ball stays in the field and never
// passes through the board or a wall; the enemy's health only falls, each hit taking exactly one
// triangle near the ball; and both frame rates come out alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/random.hpp"
#include "game/globals.hpp"
#include "game/levels.hpp"
#include "game_fixture.hpp"

namespace quorvath {
namespace {

using namespace vondrel;

struct Outcome {
  int hits = 0;        // triangles removed
  int bounces = 0;     // board bounces
  int lost = 0;        // balls lost through the bottom
  int levelsLost = 0;  // restarts after the last life
  bool beaten = false;
};

// Holds MoveLeft or MoveRight toward the target and launches a resting ball.
class Autopilot {
 public:
  void steer(const LevelObject& level, float t) {
    const float ball = Position(level.ball.mesh->transform).data[0];
    // Aims a little off-centre, slowly changing, so the ball leaves the board at varying angles.
    const float target = ball + 0.04f * std::sin(0.7f * t);
    const float x = level.player.position.data[0];
    hold(Key::Right, x < target - 0.01f);
    hold(Key::Left, x > target + 0.01f);
    hold(Key::Space, level.player.ballResting && !input.keysDown.contains(Key::Space));
    UpdateInputs(events_);
    events_.clear();
  }

 private:
  void hold(Key key, bool on) {
    if (on != input.keysDown.contains(key)) events_.emplace_back(on ? EventType::KeyPressed : EventType::KeyReleased, key);
  }
  std::vector<Event> events_;
};

// Which triangles are still there.
std::vector<bool> present(const Enemy& enemy) {
  const std::vector<Vec3f>& positions = GetAttribute<Vec3f>(*enemy.mesh, "position");
  std::vector<bool> result;
  for (size_t i = 0; i + 2 < positions.size(); i += 3)
    result.push_back(positions[i] != Vec3f{} || positions[i + 1] != Vec3f{} || positions[i + 2] != Vec3f{});
  return result;
}

// The distance from p to the triangle's bounding box in the plane.
float distanceToBox(const Vec3f& p, const Vec3f (&corners)[3]) {
  float squared = 0;
  for (int axis = 0; axis < 2; ++axis) {
    const float lo = std::min({corners[0].data[axis], corners[1].data[axis], corners[2].data[axis]});
    const float hi = std::max({corners[0].data[axis], corners[1].data[axis], corners[2].data[axis]});
    const float d = std::max({lo - p.data[axis], 0.0f, p.data[axis] - hi});
    squared += d * d;
  }
  return std::sqrt(squared);
}

// Fatal failures end the run early; the caller checks HasFatalFailure.
void play(LevelObject& level, float fps, Outcome& outcome) {
  GlobalRandom() = Random(7);
  input = InputState{};
  resetLevel(level);
  start(level);
  Autopilot pilot;
  const float dt = 1.0f / fps;
  const float radius = level.ball.collider.radius();
  const int frames = static_cast<int>(120 * fps);
  float t = 0;
  for (int frame = 0; frame < frames; ++frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame << " at " << fps << " fps");
    t += dt;
    pilot.steer(level, t);
    const Vec3f before = Position(level.ball.mesh->transform);
    const bool wasFlying = !level.player.ballResting;
    const int health = level.enemy.health;
    const std::vector<bool> there = present(level.enemy);
    const Mat4 enemyPlace = level.enemy.mesh->transform;
    const int64_t bouncedBefore = bounced;

    const int result = update(level, t, dt);

    const Vec3f after = Position(level.ball.mesh->transform);
    const int hits = result % BALL_LOST;
    const bool fell = result >= BALL_LOST;
    ASSERT_EQ(health - level.enemy.health, hits);
    const std::vector<bool> left = present(level.enemy);
    outcome.hits += hits;
    outcome.bounces += static_cast<int>(bounced - bouncedBefore);
    outcome.lost += fell;

    // A ball back on the board after flying either fell through the bottom or was caught: never out
    // through a side or the top.
    if (wasFlying && level.player.ballResting) {
      ASSERT_TRUE(fell) << "left the field at " << toString(before);
    }
    if (!level.player.ballResting) {
      ASSERT_GT(after.data[0], -0.2f);  // inside the walls' inner faces
      ASSERT_LT(after.data[0], 1.2f);
      ASSERT_GT(after.data[1], 0.0f);
      // Through the board: from above its top to below its bottom within its span.
      const float half = level.player.width * 0.5f;
      const bool underBoard = std::abs(after.data[0] - level.player.position.data[0]) < half;
      ASSERT_FALSE(wasFlying && underBoard && before.data[1] < 0.95f && after.data[1] > 0.99f) << "tunnelled";
    }

    // Each hit removed one triangle, and it lay within this frame's reach of the ball.
    const float reach = radius + static_cast<float>(0.9 * difficulty) * dt + 0.01f;
    int removed = 0;
    for (size_t k = 0; k < there.size(); ++k) {
      if (!there[k] || left[k]) continue;
      ++removed;
      const std::vector<Vec3f>& intact = level.enemy.intactPositions;
      const Vec3f corners[3] = {enemyPlace * intact[3 * k], enemyPlace * intact[3 * k + 1], enemyPlace * intact[3 * k + 2]};
      ASSERT_LE(std::min(distanceToBox(before, corners), distanceToBox(after, corners)), reach) << "triangle " << k;
    }
    ASSERT_EQ(removed, hits);

    if (won(level)) outcome.beaten = true;
    if (lost(level)) {
      ++outcome.levelsLost;
      resetLevel(level);
      start(level);
    }
  }
}

class Simulation : public test::GameTest {};

TEST_F(Simulation, TwoMinutesAtThirtyAndTwoHundredFortyFramesPerSecond) {
  LevelObject& level = *test::Levels()[0];
  Outcome slow, fast;
  play(level, 30, slow);
  ASSERT_FALSE(HasFatalFailure());
  play(level, 240, fast);
  ASSERT_FALSE(HasFatalFailure());
  for (const Outcome& o : {slow, fast}) {
    EXPECT_GT(o.hits, 10);
    EXPECT_GT(o.bounces, 10);
    EXPECT_LE(o.lost, 2);
    EXPECT_EQ(o.levelsLost, 0);
  }
  // The paths differ in detail (the bounces are sensitive to where a step ends), not in kind.
  EXPECT_LT(std::max(slow.hits, fast.hits), 2 * std::min(slow.hits, fast.hits));
  EXPECT_LT(std::max(slow.bounces, fast.bounces), 2 * std::min(slow.bounces, fast.bounces));
  std::printf("30 fps: %d hits, %d bounces, %d lost, beaten %d; 240 fps: %d hits, %d bounces, %d lost, beaten %d\n",
              slow.hits, slow.bounces, slow.lost, slow.beaten, fast.hits, fast.bounces, fast.lost, fast.beaten);
}

}  // namespace
}  // namespace quorvath
