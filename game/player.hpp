// The player's board: a bar with rounded ends that MoveLeft and MoveRight steer along the bottom of
// the playfield. Three lives; each lost ball makes it shorter. Its speed sets the level of the
// looping sliding sound (track "board"). It also carries whether the ball rests on it.
// Main thread only.
#pragma once

#include "collision.hpp"
#include "core/vector.hpp"
#include "mesh.hpp"

namespace quorvath {

inline constexpr int FULL_LIVES = 3;

// Held by value in its level.
struct Player {
  float width = 0.27f;          // bar length: ((lives - 1) * 0.25 + 0.5) * 0.27
  float velocity = 0;           // sideways, playfield units per second, -2 to 2
  vondrel::Collider collider;   // a box fitted around the mesh every frame
  bool ballResting = true;      // the ball lies on the board waiting for the launch
  vondrel::Mesh mesh;
  vondrel::Vec2f position = {0.5f, 0.98f};  // the board's centre
  int lives = FULL_LIVES;
  float slideLevel = 0;         // level of the track "board", 0 to 1
};

Player newPlayer();
// Full lives, ball resting, visible; the board keeps its position.
void resetPlayer(Player& player);
void setLife(Player& player, int n);
bool isFullHealth(const Player& player);
// Movement by the held actions (times `difficulty`), mesh, collider and sliding sound. With neither
// or both held the board loses 15 × dt of its speed, and stops in a step of 1/15 s or longer.
void update(Player& player, float dt);

}  // namespace quorvath
