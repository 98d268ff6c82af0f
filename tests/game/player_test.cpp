// The player's board.
#include <gtest/gtest.h>

#include <cmath>

#include "audio.hpp"
#include "game/globals.hpp"
#include "game/player.hpp"
#include "game_fixture.hpp"

namespace quorvath {
namespace {

using namespace vondrel;
using test::Press;
using test::Release;

// Each frame updates the player and then advances the test input frame. A key pressed before the
// call counts as newly pressed on the first frame and as held after that.
void run(Player& player, int frames, float dt) {
  for (int i = 0; i < frames; ++i) {
    update(player, dt);
    test::NextFrame();
  }
}

using PlayerTest = test::GameTest;

TEST_F(PlayerTest, AcceleratesByFifteenThenFasterUpToTwo) {
  Player player = newPlayer();
  Press({Key::Right});
  // Six frames of 1/60 s take 0.1 s, and 15 × 0.1 gives 1.5.
  run(player, 6, 1.0f / 60);
  EXPECT_NEAR(player.velocity, 1.5f, 1e-5f);

  // Above 5/3 the acceleration is 9 × |velocity|: one frame from 1.75 reaches 1.75 × (1 + 9 dt).
  player.velocity = 1.75f;
  run(player, 1, 0.01f);
  // 1.75 × 1.09 = 1.9075.
  EXPECT_NEAR(player.velocity, 1.75f * 1.09f, 1e-5f);
  run(player, 10, 0.01f);
  // Ten more frames would pass 2, so the exact equality shows the speed is clamped at 2.0.
  EXPECT_EQ(player.velocity, 2.0f);

  // Pressing toward the other side turns the motion round at once.
  player.velocity = 1.5f;
  Release({Key::Right});
  Press({Key::A});
  run(player, 1, 0.01f);
  // The velocity flips from 1.5 to -1.5 and then gains 15 × 0.01 toward the left, giving -1.65.
  EXPECT_NEAR(player.velocity, -1.5f - 15 * 0.01f, 1e-5f);

  // Both or neither held: the board slows down by about e^(-15 t).
  Press({Key::D});
  // The board is moved to mid-field so that an edge stop cannot zero the velocity during the 0.1 s
  // of decay.
  player.position.data[0] = 0.5f;
  player.velocity = 2.0f;
  run(player, 100, 0.001f);
  // 2 × e^(-1.5) ≈ 0.446 after 100 frames of 0.001 s.
  EXPECT_NEAR(player.velocity, 2 * std::exp(-1.5f), 0.01f);
}

TEST_F(PlayerTest, TheGameSpeedScalesTheDistanceButNotTheSound) {
  float distance[2], sound[2];
  const double speeds[2] = {1.0, 0.5};
  for (int i = 0; i < 2; ++i) {
    // `difficulty` is global and is set before each new player. The half-speed run should cover
    // half the distance while the "board" mixer level stays the same.
    difficulty = speeds[i];
    Player player = newPlayer();
    const float start = player.position.data[0];
    Press({Key::Right});
    run(player, 20, 0.01f);
    Release({Key::Right});
    distance[i] = player.position.data[0] - start;
    sound[i] = GetLevel(*mixer, "board");
    EXPECT_EQ(sound[i], player.slideLevel);
  }
  EXPECT_GT(distance[0], 0.02f);
  EXPECT_NEAR(distance[1], distance[0] / 2, 1e-6f);
  EXPECT_EQ(sound[1], sound[0]);
  EXPECT_GT(sound[0], 0);
  EXPECT_LE(sound[0], 1);
}

TEST_F(PlayerTest, StopsAtTheEdgesAndMovesOffAtOnce) {
  Player player = newPlayer();
  player.position.data[0] = -0.07f;  // beyond the left stop at 0.135 - 0.2
  Press({Key::Left});
  for (int i = 0; i < 5; ++i) {
    run(player, 1, 0.01f);
    // Pushing outward past the stop keeps the velocity at 0 every frame and leaves the position
    // untouched.
    EXPECT_EQ(player.velocity, 0) << i;
  }
  EXPECT_EQ(player.position.data[0], -0.07f);
  Release({Key::Left});
  Press({Key::Right});
  run(player, 1, 0.01f);
  EXPECT_GT(player.position.data[0], -0.07f);

  // The right stop behaves the same way while Right is still held.
  player.position.data[0] = 1.07f;
  run(player, 1, 0.01f);
  EXPECT_EQ(player.velocity, 0);
}

TEST_F(PlayerTest, EachLostLifeShortensTheBoardAndItsCollider) {
  const struct {
    int lives;
    float width;
    float scale;
  } cases[] = {{3, 0.27f, 1.0f}, {2, 0.2025f, 0.75f}, {1, 0.135f, 0.5f}, {0, 0.0675f, 0.25f}};
  Player player = newPlayer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lives);
    setLife(player, c.lives);
    EXPECT_NEAR(player.width, c.width, 1e-6f);
    EXPECT_EQ(isFullHealth(player), c.lives == 3);
    // An update is needed before the mesh transform reflects the new width.
    update(player, 0.01f);
    EXPECT_EQ(Scaling(player.mesh->transform).data[0], c.scale);
    // The collider spans the bar and its caps (radius 0.012), centred on the board.
    const Vec3f from = player.collider.transform * Vec3f{0, 0, 0};
    const Vec3f to = player.collider.transform * Vec3f{1, 1, 1};
    // With 2 lives the span is (0.27 + 0.024) × 0.75 = 0.2205.
    EXPECT_NEAR(to.data[0] - from.data[0], (0.27f + 0.024f) * c.scale, 1e-5f);
    EXPECT_NEAR((to.data[0] + from.data[0]) / 2, player.position.data[0], 1e-5f);
    EXPECT_NEAR((to.data[1] + from.data[1]) / 2, 0.97f, 1e-5f);
  }
  // Resetting restores all three lives, the full width and a resting ball, whatever life was set
  // before.
  resetPlayer(player);
  EXPECT_EQ(player.lives, 3);
  EXPECT_EQ(player.width, 0.27f);
  EXPECT_TRUE(player.ballResting);
}

}  // namespace
}  // namespace quorvath
