// The ball's construction, reset and physics step; the walls.
#include "game/ball.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include "audio.hpp"
#include "core/matrix.hpp"
#include "core/random.hpp"
#include "game/globals.hpp"
#include "input.hpp"

namespace quorvath {

using namespace vondrel;

namespace {

constexpr int TRAIL = 5;  // instances 1 to 5 follow instance 0, the ball
constexpr float REST_HEIGHT = 0.04f;  // above the board's centre

// Translations only: the board's x and REST_HEIGHT less in y, which is higher on screen; a board
// at (0.5, 0.9) rests the ball at (0.5, 0.86).
Mat4 restingTransform(const Player& board) {
  return Translate(board.position.data[0], board.position.data[1], 0) * Translate(0, -REST_HEIGHT, 0);
}

// d - 2(d·n)n in the plane: a mirror bounce keeps the speed.
Vec2f mirrored(const Vec2f& d, const Vec3f& normal) {
  // Only x and y of the normal count. Example: d = (0, -1), n = (0, 1): Dot = -1, so d - n·(-2) =
  // (0, 1).
  const Vec2f n = {normal.data[0], normal.data[1]};
  return d - n * (2 * Dot(d, n));
}

void throwSparks(Ball& ball, const Vec3f& at, float t) {
  ball.dust.mesh->transform = Translate(at) * Scale(0.05f, 0.05f, 1);
  setStartTime(ball.dust, t);
}

void shiftTrail(MeshObject& mesh) {
  // Walks from the back so each copy is taken before it is overwritten; each pass narrows by 0.9
  // in local x, so copy k is the ball of k shifts ago at 0.9^k of its width.
  for (int k = TRAIL; k >= 1; --k) mesh.instanceTransforms[k] = mesh.instanceTransforms[k - 1] * Scale(0.9f, 1, 1);
}

// Whether the ball's disc can reach the triangle: a cheap test that skips the exact one for the many
// triangles far from the ball. Generous by a margin, so it never rejects a contact the exact test
// would find.
bool mayTouch(const Vec3f& centre, float radius, const std::vector<Vec3f>& corners) {
  constexpr float MARGIN = 0.01f;
  const float reach = radius + MARGIN;
  // Compares the spans c ± reach and lo..hi in x, then y; z is ignored. Centre x 0.5 with radius
  // 0.025 reaches 0.535, short of a triangle from 0.6.
  for (int axis = 0; axis < 2; ++axis) {
    const float c = centre.data[axis];
    const float lo = std::min({corners[0].data[axis], corners[1].data[axis], corners[2].data[axis]});
    const float hi = std::max({corners[0].data[axis], corners[1].data[axis], corners[2].data[axis]});
    if (c + reach < lo || c - reach > hi) return false;
  }
  return true;
}

bool removed(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  constexpr Vec3f ORIGIN = {0, 0, 0};
  // hit sets a struck triangle's three positions to the origin, so such a triangle is skipped and
  // never struck again.
  return a == ORIGIN && b == ORIGIN && c == ORIGIN;
}

// The enemy's triangles against the ball: mirrors the direction and hits the enemy for each contact.
int collideWithEnemy(Ball& ball, Enemy& enemy, float t) {
  // One collider reused for every triangle: no allocation per triangle and step.
  static thread_local Collider triangle = Collider::Points(std::vector<Vec3f>(3));
  std::vector<Vec3f>& corners = triangle.points();
  const std::vector<Vec3f>& positions = GetAttribute<Vec3f>(*enemy.mesh, "position");
  const Mat4& placement = enemy.mesh->transform;
  const float radius = ball.collider.radius();
  const Vec3f reach = Position(ball.collider.transform);
  int hits = 0;
  // i is a triangle's first vertex, the index hit takes; trailing vertices short of a triangle are
  // ignored.
  for (size_t i = 0; i + 2 < positions.size(); i += 3) {
    if (removed(positions[i], positions[i + 1], positions[i + 2])) continue;
    for (size_t k = 0; k < 3; ++k) corners[k] = placement * positions[i + k];
    if (!mayTouch(reach, radius, corners)) continue;
    const CollisionResult contact = Collision(ball.collider, triangle, true);
    if (!contact.collided) continue;
    ball.direction = mirrored(ball.direction, contact.normal);
    hit(enemy, Position(ball.mesh->transform), static_cast<int64_t>(i), t);
    ++hits;
  }
  return hits;
}

}  // namespace

std::pair<Animation<Mat4>, float> randomDustAnimation() {
  // Heading and speed give the velocity: heading 0 and speed 0.3 give v = (0.3, 0).
  const auto a = static_cast<float>(Rand(2 * std::numbers::pi));
  const auto s = static_cast<float>(Rand(0.2) + 0.2);
  const Vec2f v = {s * std::cos(a), s * std::sin(a)};
  const auto w = static_cast<float>(Rand(std::numbers::pi));
  auto drift = [v, w](const AnimationState<Mat4>& state, float dt) {
    // The move is in the outer frame, the turn and shrink in the spark's own; the shrink compounds
    // on currentValue from call to call.
    const float shrink = 1 - 0.01f * t(state);
    return Translate(0.2f * v.data[0] * dt, 0.2f * v.data[1] * dt, 0) * state.currentValue * Rotate(0.1f * w * dt, Z) *
           Scale(shrink, shrink, 1);
  };
  return {NewAnimation<Mat4>(drift, 0.5f, AnimationDirection::Forward, 1), 0.5f};
}

Ball newBall() {
  Ball ball;
  ball.size = 0.05f;
  ball.touchingBoard = false;

  ball.mesh = Circle(1, 1, 32, "8888FFFF", InitMaterialData(EMPTY_MATERIAL, ""));
  MeshObject& mesh = *ball.mesh;
  mesh.applyMeshTransformToInstances = false;
  mesh.instanceTransforms.assign(TRAIL + 1, Unit4);
  UpdateAttributeData(mesh, "color", 0, Vec4f{0.4f, 0.4f, 0.8f, 1.0f});
  InitInstanceAttribute(mesh, "transparency", std::vector<float>{0.0f, 0.7f, 0.85f, 0.95f, 0.98f, 0.999f});
  makeTextureless(mesh);
  // 0.05 gives a radius of 0.025, scaled into the position data so the sphere collider derives it
  // and the transform stays free for placement.
  const float radius = ball.size * 0.5f;
  Transform(mesh, "position", Scale(radius, radius, 1));
  ball.collider = CalculateCollider(GetAttribute<Vec3f>(mesh, "position"), ColliderType::Sphere);

  // Sparks: the same flat material as every game particle, so the default pipeline draws them.
  constexpr int SPARKS = 1000;
  const CircleData circle = CircleMesh(5);
  Mesh sparks = NewMesh(circle.positions, circle.triangles,
                        std::vector<Vec4f>(circle.positions.size(), Vec4f{0.3f, 0.3f, 0.3f, 0.2f}), {},
                        Translate(0.005f, 0.005f, 0), std::vector<Mat4>(SPARKS, Mat4{}),
                        InitMaterialData(EMPTY_MATERIAL, ""), true, "");
  makeTextureless(*sparks);
  ball.dust = newParticleSystem(sparks, SPARKS, 0.1f, 100.0f, randomDustAnimation);
  resetBall(ball);
  return ball;
}

void resetBall(Ball& ball) {
  ball.mesh->transform = Translate(0.1f, 0.1f, 0);
  ball.direction = Normalized(Vec2f{0, -1});
  ball.speed = 0.9f;
  ball.mesh->visible = true;
  ball.lastTrailTime = 0;
  resetParticles(ball.dust);
}

Wall newWall(float width, float height) {
  Wall wall;
  wall.mesh = Rect(width, height, "000000dd", InitMaterialData(EMPTY_MATERIAL, ""));
  makeTextureless(*wall.mesh);
  wall.collider = CalculateCollider(GetAttribute<Vec3f>(*wall.mesh, "position"), ColliderType::Box);
  wall.touching = false;
  return wall;
}

void placeWall(Wall& wall, const Mat4& transform) {
  wall.mesh->transform = transform;
  // The collider's transform is premultiplied while the mesh's is replaced, so each wall is placed
  // once.
  wall.collider.transform = transform * wall.collider.transform;
}

int update(Ball& ball, Player& board, Enemy& enemy, std::span<Wall> walls, float dt, float t) {
  MeshObject& mesh = *ball.mesh;
  if (t - ball.lastTrailTime > 0.001f) {
    shiftTrail(mesh);
    ball.lastTrailTime = t;
  }

  if (board.ballResting) {
    mesh.transform = restingTransform(board);
    mesh.instanceTransforms[0] = mesh.transform;
    update(ball.dust, dt, t);
    // Aims by the board's velocity: 0.5 gives (0.5, -1) normalized, about (0.447, -0.894), up and
    // right.
    if (ActionPressed(InputAction::Continue)) {
      board.ballResting = false;
      ball.direction = Normalized(Vec2f{board.velocity, -1});
    }
    return 0;
  }

  // Distance this step: 0.9 speed at difficulty 1 over a 0.001 s step is 0.0009.
  const auto pace = static_cast<float>(ball.speed * difficulty * dt);
  mesh.transform = mesh.transform * Translate(ball.direction.data[0] * pace, ball.direction.data[1] * pace, 0);
  ball.collider.transform = mesh.transform;

  int result = 0;
  const Vec3f flown = Position(mesh.transform);
  const float x = flown.data[0], y = flown.data[1];
  // Leaving the area in any direction rests the ball on the board again; only the bottom, y above
  // 1.2, costs a life.
  if (x > 2 || x < -2 || y > 1.2f || y < 0) {
    if (y > 1.2f) {
      Play(*mixer, "fail", "effects", false, false, 1.0f);
      setLife(board, board.lives - 1);
      missed += 1;
      result = BALL_LOST;
    }
    board.ballResting = true;
    resetBall(ball);
    mesh.transform = restingTransform(board);
    if (board.lives < 1) {
      mesh.visible = false;
      board.mesh->visible = false;
    }
  }

  if (Intersects(ball.collider, board.collider)) {
    Play(*mixer, "hit_board", "effects", false, false, 1.0f);
    const Vec3f at = Position(mesh.transform);
    // a is the offset from the board's centre in half widths, negative right of centre. Direction
    // (sin(a+π), cos(a+π)) = (-sin a, -cos a): centre gives (0, -1), straight up; a quarter width
    // right, a = -0.5, gives about (0.479, -0.878).
    const float a = (board.position.data[0] - at.data[0]) / (board.width * 0.5f);
    ball.direction = {std::sin(a + std::numbers::pi_v<float>), std::cos(a + std::numbers::pi_v<float>)};
    // Counting and sparks happen on the first step of an overlap only; the direction depends on no
    // earlier step, so it is set on each.
    if (!ball.touchingBoard) {
      bounced += 1;
      throwSparks(ball, at, t);
    }
    ball.touchingBoard = true;
  } else {
    ball.touchingBoard = false;
  }

  for (Wall& wall : walls) {
    const CollisionResult contact = Collision(ball.collider, wall.collider, true);
    // Mirroring only on the first overlapping step keeps a ball still inside the wall from being
    // turned back into it.
    if (contact.collided && !wall.touching) {
      ball.direction = mirrored(ball.direction, contact.normal);
      Play(*mixer, "hit_wall", "effects", false, false, 0.5f);
      throwSparks(ball, Position(mesh.transform), t);
    }
    wall.touching = contact.collided;
  }

  result += collideWithEnemy(ball, enemy, t);

  update(ball.dust, dt, t);
  // Instance 0 gets the final position last, so the next trail shift copies where the ball ended.
  mesh.instanceTransforms[0] = mesh.transform;
  return result;
}

}  // namespace quorvath
