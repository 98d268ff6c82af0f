// The ball and the walls. The ball rests on the board until Continue launches it, then flies at a
// constant speed (times `difficulty`), bounces off the board (the contact point sets the direction),
// off the walls and off the enemy's triangles (mirrored at the contact normal; each triangle struck
// is removed), and is lost through the bottom. It drags a trail of five fading copies (instances 1
// to 5 of its mesh) and throws sparks at every bounce. `update` is one physics step; the level runs
// several per frame. Sounds go to the track "effects". Main thread only.
#pragma once

#include <span>

#include "collision.hpp"
#include "core/vector.hpp"
#include "game/enemy.hpp"
#include "game/particles.hpp"
#include "game/player.hpp"
#include "mesh.hpp"

namespace quorvath {

// What a step returns when the ball was lost through the bottom (plus any hits of that step).
inline constexpr int BALL_LOST = 100;

// Held by value in its level.
struct Ball {
  float size = 0.05f;                 // the drawn circle has half this diameter
  float speed = 0.9f;                 // units per second, before the game speed
  vondrel::Vec2f direction = {0, -1};
  vondrel::Collider collider;         // a sphere; its transform follows the mesh transform
  vondrel::Mesh mesh;                 // six instances: the ball, then the trail
  float lastTrailTime = 0;            // game time of the last trail shift
  bool touchingBoard = false;         // overlapped the board in the previous step
  ParticleSystem dust;                // the sparks
};

struct Wall {
  vondrel::Collider collider;  // a box
  bool touching = false;       // overlapped the ball in the previous step
  vondrel::Mesh mesh;
};

Ball newBall();
void resetBall(Ball& ball);
// A wall of that size centred on the origin; the level places it.
Wall newWall(float width, float height);
// Places a wall: its mesh transform, and its collider carried along.
void placeWall(Wall& wall, const vondrel::Mat4& transform);

// One step of dt seconds at game time t against the walls in order: the number of enemy triangles
// hit, plus BALL_LOST when the ball left through the bottom.
int update(Ball& ball, Player& board, Enemy& enemy, std::span<Wall> walls, float dt, float t);

// The sparks' factory.
std::pair<vondrel::Animation<vondrel::Mat4>, float> randomDustAnimation();

}  // namespace quorvath
