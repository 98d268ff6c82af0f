// Levels: one fight each, defined by a directory under "levels/" in the resource package "default"
// ("config.ini" with name, type and two background colours, "enemy.glb", "track.ogg"). A level holds
// the wallpaper, the board, the ball, the enemy, three walls and four black masks around the
// playfield. Its update runs the enemy, then the board and the ball in sub-steps of at most 1 ms (at
// most 10 per frame); a frame longer than 20 ms is first cut into pieces of at most 20 ms, each moving
// the board once and the ball in 10 steps, so fast, slow and stalled frames give the same physics.
// The level's music is registered in the mixer under its name and plays on the track "background";
// the update stops it once, when it first finds the enemy beaten. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "game/ball.hpp"
#include "game/enemy.hpp"
#include "game/player.hpp"
#include "mesh.hpp"
#include "scene.hpp"

namespace quorvath {

inline constexpr int MAX_BALL_STEPS = 10;
// The longest piece of a frame that the board moves through at once (50 fps). Frames up to this long
// are one piece, and play exactly as they always did; a 60 Hz frame stays one piece, jitter included.
inline constexpr float LONGEST_PIECE = 0.02f;
// A bound on the work of one update: longer frames (the loop gives at most 0.25 s) get longer pieces.
inline constexpr int MAX_PIECES = 50;

struct LevelObject {
  std::string name;            // the enemy's name, and the name of the level's music
  std::string type;            // a one-word title
  vondrel::Mesh background;    // the wallpaper grid
  Player player;
  Ball ball;
  Enemy enemy;
  std::array<Wall, 3> walls;   // left, top, right
  std::array<vondrel::Mesh, 4> masks;  // black areas around the playfield
  bool beaten = false;         // the update has found the enemy beaten (and stopped the music then)
};
using Level = std::shared_ptr<LevelObject>;

// The level of the directory named by the last part of path ("levels/chaos" or "chaos").
Level loadLevel(std::string_view path);
// A new scene named after the level: background, walls, enemy, board, ball, the enemy's fragments,
// the ball's sparks, the masks.
vondrel::Scene generateScene(const LevelObject& level);
// Board, ball and enemy as at the start; the enemy not yet found beaten.
void resetLevel(LevelObject& level);
// The wallpaper: a 10 x 10 grid of 0.3 cells with the background material, over the playfield.
vondrel::Mesh newBackground(const vondrel::Vec4f& background1, const vondrel::Vec4f& background2);
// Starts the level's music and the silent sliding sound.
void start(const LevelObject& level);
bool lost(const LevelObject& level);
bool won(const LevelObject& level);
// The pieces a frame of dt seconds is played in: ceil(dt / LONGEST_PIECE) within 1..MAX_PIECES.
int framePieces(float dt);
// The ball's sub-step count for a piece of dt seconds: trunc(dt / 0.001) within 1..MAX_BALL_STEPS.
int ballSteps(float dt);
// One frame of dt seconds ending at game time t: the enemy, then per piece the board and the ball's
// steps (a piece ends at its own game time; the last one at t). When the enemy is first found beaten
// the music stops; the ball then flies at 0.1. Returns the sum of the ball's step results (hits,
// BALL_LOST when the ball fell).
int update(LevelObject& level, float t, float dt);
// Collapses the ball's trail onto the ball.
void disableBallShadow(LevelObject& level);

}  // namespace quorvath
