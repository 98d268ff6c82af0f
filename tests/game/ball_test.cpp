// The ball and the walls: one physics step at a time, with the ball placed by hand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "game/ball.hpp"
#include "game/globals.hpp"
#include "game_fixture.hpp"

namespace quorvath {
namespace {

using namespace vondrel;

class BallTest : public test::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    board = newPlayer();
    ball = newBall();
    // One triangle with its flat side down, at x 0.4 to 0.6 and y 0.2 to 0.4.
    enemy = newEnemy(test::ModelOf({{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0, -0.5f, 0}}));
    enemy.mesh->transform = Translate(5, 5, 0);  // out of the way unless a test needs it
    walls = {newWall(0.5f, 1.5f), newWall(1.2f, 0.5f), newWall(0.5f, 1.5f)};
    placeWall(walls[0], Translate(-0.4f, 0.5f, 0) * Rotate(0.1f, Z));
    placeWall(walls[1], Translate(0.5f, -0.24f, 0));
    placeWall(walls[2], Translate(1.4f, 0.5f, 0) * Rotate(-0.1f, Z));
  }

  // The ball in flight at (x, y) along direction.
  void fly(float x, float y, Vec2f direction) {
    board.ballResting = false;
    ball.mesh->transform = Translate(x, y, 0);
    ball.direction = direction;
  }

  int step(float dt = 0.001f) {
    t += 0.01f;
    return update(ball, board, enemy, walls, dt, t);
  }

  Vec3f where() const { return Position(ball.mesh->transform); }

  Player board;
  Ball ball;
  Enemy enemy;
  std::array<Wall, 3> walls;
  float t = 1;
};

void expectDirection(const Vec2f& actual, const Vec2f& expected) {
  // The contact normal comes from an iterative search: a few 1e-5 off.
  EXPECT_NEAR(actual.data[0], expected.data[0], 1e-4f);
  EXPECT_NEAR(actual.data[1], expected.data[1], 1e-4f);
}

TEST_F(BallTest, RestsOnTheBoardUntilContinueLaunchesItAlongTheBoardsMotion) {
  board.position = {0.3f, 0.98f};
  board.velocity = 1;
  EXPECT_EQ(step(), 0);
  EXPECT_TRUE(board.ballResting);
  EXPECT_NEAR(where().data[0], 0.3f, 1e-6f);
  EXPECT_NEAR(where().data[1], 0.94f, 1e-6f);
  EXPECT_EQ(ball.mesh->instanceTransforms[0], ball.mesh->transform);

  test::Press({Key::Space});
  EXPECT_EQ(step(), 0);
  EXPECT_FALSE(board.ballResting);
  expectDirection(ball.direction, {std::sqrt(0.5f), -std::sqrt(0.5f)});
  test::NextFrame();
  step(0.01f);
  EXPECT_GT(where().data[0], 0.3f);
  EXPECT_LT(where().data[1], 0.94f);
}

TEST_F(BallTest, TheBoardSendsTheBallOffByWhereItWasStruck) {
  update(board, 0.001f);  // places the board's collider at (0.5, 0.98)
  const struct {
    float offset;  // ball x - board x
    Vec2f direction;
  } cases[] = {
      {0, {0, -1}},                                 // straight up at the centre
      {0.135f, {std::sin(1.0f), -std::cos(1.0f)}},  // half a board width right: a = -1
      {-0.0675f, {-std::sin(0.5f), -std::cos(0.5f)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    fly(0.5f + c.offset, 0.965f, {0, 1});
    ball.touchingBoard = false;
    step();
    expectDirection(ball.direction, c.direction);
  }

  // Three steps in contact: three knocks, one bounce, one burst of sparks.
  test::StopAllSounds();
  bounced = 0;
  ball.speed = 0;
  fly(0.5f, 0.965f, {0, 1});
  ball.touchingBoard = false;
  const float firstContact = t + 0.01f;
  for (int i = 0; i < 3; ++i) step();
  EXPECT_EQ(test::Plays("hit_board"), 3);
  EXPECT_EQ(bounced, 1);
  EXPECT_EQ(startTime(ball.dust), firstContact);
  EXPECT_NEAR(Position(ball.dust.mesh->transform).data[0], 0.5f, 1e-6f);
}

TEST_F(BallTest, WallsMirrorTheDirectionOnceAndKeepTheSpeed) {
  fly(0.5f, 0.025f, {0, -1});
  step(0.01f);
  expectDirection(ball.direction, {0, 1});
  EXPECT_EQ(test::Plays("hit_wall"), 1);
  EXPECT_TRUE(walls[1].touching);
  step(0.001f);  // still touching: no second bounce
  expectDirection(ball.direction, {0, 1});
  EXPECT_EQ(test::Plays("hit_wall"), 1);
  EXPECT_EQ(ball.speed, 0.9f);

  // The left wall leans by 0.1 rad: the ball comes off it at the mirrored angle.
  const float edge = -0.4f + 0.25f * std::cos(0.1f);  // its right edge at y = 0.5
  fly(edge + 0.02f, 0.5f, {-1, 0});
  for (int i = 0; i < 20 && !walls[0].touching; ++i) step(0.001f);
  ASSERT_TRUE(walls[0].touching);
  EXPECT_NEAR(std::hypot(ball.direction.data[0], ball.direction.data[1]), 1.0f, 1e-5f);
  EXPECT_NEAR(ball.direction.data[0], std::cos(0.2f), 0.02f);
  EXPECT_NEAR(ball.direction.data[1], std::sin(0.2f), 0.02f);
}

TEST_F(BallTest, StrikingTheEnemyRemovesTheTriangleTouchedAndBouncesOnce) {
  enemy.mesh->transform = Translate(0.5f, 0.3f, 0);
  fly(0.5f, 0.415f, {0, -1});
  EXPECT_EQ(step(0.01f), 1);
  EXPECT_EQ(enemy.health, 0);
  expectDirection(ball.direction, {0, 1});
  EXPECT_EQ(test::Plays("hit_enemy_01"), 1);
  for (const Vec3f& p : GetAttribute<Vec3f>(*enemy.mesh, "position")) EXPECT_EQ(p, (Vec3f{0, 0, 0}));

  // A removed triangle is never struck again, even by a ball right on its old place.
  fly(0.5f, 0.3f, {0, -1});
  EXPECT_EQ(step(0.001f), 0);
  expectDirection(ball.direction, {0, -1});
}

TEST_F(BallTest, LeavingTheFieldResetsTheBallAndOnlyTheBottomCostsALife) {
  board.position = {0.3f, 0.98f};
  fly(-1.999f, 0.5f, {-1, 0});  // out through the side
  EXPECT_EQ(step(0.01f), 0);
  EXPECT_TRUE(board.ballResting);
  EXPECT_EQ(board.lives, 3);
  EXPECT_EQ(missed, 0);
  EXPECT_NEAR(where().data[0], 0.3f, 1e-6f);

  fly(0.9f, 1.199f, {0, 1});  // out through the bottom
  EXPECT_EQ(step(0.01f), BALL_LOST);
  EXPECT_EQ(board.lives, 2);
  EXPECT_EQ(missed, 1);
  EXPECT_EQ(test::Plays("fail"), 1);
  EXPECT_EQ(ball.speed, 0.9f);
  EXPECT_TRUE(ball.mesh->visible);

  setLife(board, 1);
  fly(0.9f, 1.199f, {0, 1});
  EXPECT_EQ(step(0.01f), BALL_LOST);
  EXPECT_EQ(board.lives, 0);
  EXPECT_FALSE(ball.mesh->visible);
  EXPECT_FALSE(board.mesh->visible);
}

TEST_F(BallTest, TheTrailShiftsOncePerFrameAndNarrows) {
  fly(0.5f, 0.5f, {1, 0});
  step(0.01f);
  const Mat4 before = ball.mesh->instanceTransforms[1];
  update(ball, board, enemy, walls, 0.01f, t);  // a second step of the same frame: no shift
  EXPECT_EQ(ball.mesh->instanceTransforms[1], before);
  const Mat4 ballNow = ball.mesh->instanceTransforms[0];
  step(0.01f);
  EXPECT_EQ(ball.mesh->instanceTransforms[1], ballNow * Scale(0.9f, 1, 1));
  EXPECT_EQ(ball.mesh->instanceTransforms[2], before * Scale(0.9f, 1, 1));
}

}  // namespace
}  // namespace quorvath
