// The player's board.
#include "game/player.hpp"

#include <algorithm>
#include <cmath>

#include "audio.hpp"
#include "core/matrix.hpp"
#include "game/globals.hpp"
#include "input.hpp"

namespace quorvath {

using namespace vondrel;

namespace {

constexpr float FULL_WIDTH = 0.27f;
constexpr float MAX_SPEED = 2.0f;

// Bar length as a fraction of the full one: 3 lives give 1.0, 2 give 0.75 and 1 gives 0.5.
float lengthFactor(int lives) { return (static_cast<float>(lives) - 1) * 0.25f + 0.5f; }

Collider fitCollider(const MeshObject& mesh) {
  const std::vector<Vec3f>& positions = GetAttribute<Vec3f>(mesh, "position");
  // The box comes from the untransformed vertex positions; update then places it by the mesh
  // transform.
  return CalculateCollider(positions, ColliderType::Box);
}

}  // namespace

Player newPlayer() {
  Player player;
  player.width = FULL_WIDTH;
  player.velocity = 0;
  player.position = {0.5f, 0.98f};
  player.lives = FULL_LIVES;

  player.mesh = Rect(FULL_WIDTH, 0.02f, "EEEEEEFF", InitMaterialData(EMPTY_MATERIAL, ""));
  Mesh cap = Circle(0.024f, 0.024f, 16, "ffffffff", InitMaterialData(EMPTY_MATERIAL, ""));
  // One circle makes both round ends: moved to the left end and merged, then moved a full width
  // further, to the right end, and merged again; the second move starts from where the first left
  // it.
  Transform(*cap, "position", Translate(-FULL_WIDTH / 2, 0, 0));
  MergeMeshData(*player.mesh, *cap);
  Transform(*cap, "position", Translate(FULL_WIDTH, 0, 0));
  MergeMeshData(*player.mesh, *cap);
  makeTextureless(*player.mesh);
  // The shift comes before the collider is fitted, so the first collider already matches the final
  // geometry.
  Transform(*player.mesh, "position", Translate(0, -0.01f, 0));
  player.collider = fitCollider(*player.mesh);
  resetPlayer(player);
  return player;
}

void resetPlayer(Player& player) {
  player.mesh->transform = Translate(0.5f, 0.98f, 0);
  player.ballResting = true;
  player.lives = FULL_LIVES;
  player.width = FULL_WIDTH;
  player.mesh->visible = true;
  player.slideLevel = 0;
}

void setLife(Player& player, int n) {
  player.lives = n;
  player.width = lengthFactor(n) * FULL_WIDTH;
}

bool isFullHealth(const Player& player) { return player.lives == FULL_LIVES; }

void update(Player& player, float dt) {
  const bool left = ActionDown(InputAction::MoveLeft);
  const bool right = ActionDown(InputAction::MoveRight);
  float& velocity = player.velocity;
  if (left == right) {
    // Braking takes at most the whole speed: a long step stops the board instead of reversing it.
    velocity = 15 * dt >= 1 ? 0 : velocity - velocity * 15 * dt;
  } else {
    // Pressing against the current motion flips the sign of the velocity and keeps its size, so
    // the board turns at once instead of braking first.
    if ((left && velocity > 0) || (right && velocity < 0)) velocity = -velocity;
    const float pace = std::abs(0.3f * velocity);
    // Below a speed of 5/3 the acceleration is 15; above it, 9 × the speed, e.g. 18 at the top
    // speed of 2.
    const float acceleration = pace < 0.5f ? 15.0f : pace * 30;
    velocity += (left ? -acceleration : acceleration) * dt;
  }
  velocity = std::clamp(velocity, -MAX_SPEED, MAX_SPEED);

  float& x = player.position.data[0];
  // At full width the limits are -0.065 and 1.065: moving further out stops the board, while
  // moving back inward is still allowed.
  if ((x < player.width * 0.5f - 0.2f && velocity < 0) || (x > 1.2f - player.width * 0.5f && velocity > 0))
    velocity = 0;
  x += static_cast<float>(velocity * difficulty * dt);

  player.mesh->transform = Translate(x, player.position.data[1], 0) * Scale(lengthFactor(player.lives), 1, 1);
  player.collider = fitCollider(*player.mesh);
  // This transform includes the board's scale by its life factor, so the box shortens with the
  // bar.
  player.collider.transform = player.mesh->transform * player.collider.transform;

  // slideLevel eases toward half the speed, reaching 1 at the top speed; with dt = 0.016 it closes
  // 16% of the gap per frame.
  player.slideLevel = std::clamp(player.slideLevel + (std::abs(velocity) * 0.5f - player.slideLevel) * dt * 10, 0.0f, 1.0f);
  SetLevel(*mixer, "board", player.slideLevel);
}

}  // namespace quorvath
