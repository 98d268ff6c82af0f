// Levels: loading, the scene, reset, start and the per-frame update.
#include "game/levels.hpp"

#include <algorithm>
#include <cmath>

#include "audio.hpp"
#include "core/color.hpp"
#include "core/dynamic_arrays.hpp"
#include "game/globals.hpp"
#include "game/shaders.hpp"
#include "resources.hpp"

namespace quorvath {

using namespace vondrel;

namespace {

constexpr float STEP = 0.001f;  // the longest ball step at high frame rates (seconds)

std::string_view lastPart(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

Mesh newBackground(const Vec4f& background1, const Vec4f& background2) {
  MaterialData wallpaper = InitMaterialData(BACKGROUND_MATERIAL, "wallpaper material",
                                            {{"t", InitDataList<float>({0.0f})},
                                             {"background1", InitDataList<Vec4f>({background1})},
                                             {"background2", InitDataList<Vec4f>({background2})}});
  Mesh grid = Grid(10, 10, 0.3f, "ffffffff", wallpaper);
  Transform(*grid, "position", Translate(0.5f, 0.5f, 0));
  return grid;
}

namespace {

Mesh newMask(const Mat4& transform) {
  Mesh mask = Rect(100, 100, "000000ff", InitMaterialData(EMPTY_MATERIAL, ""));
  makeTextureless(*mask);
  mask->transform = transform;
  return mask;
}

}  // namespace

Level loadLevel(std::string_view path) {
  const std::string dir = "levels/" + std::string(lastPart(path)) + "/";
  const Config config = LoadConfig(dir + "config.ini", "default");
  auto level = std::make_shared<LevelObject>();
  level->name = config.value("", "name");
  level->type = config.value("", "type");
  level->enemy = newEnemy(dir + "enemy.glb");
  LoadSound(*mixer, level->name, dir + "track.ogg");
  level->player = newPlayer();
  level->ball = newBall();
  level->walls = {newWall(0.5f, 1.5f), newWall(1.2f, 0.5f), newWall(0.5f, 1.5f)};
  level->background = newBackground(ToRGBA(config.value("", "background1")), ToRGBA(config.value("", "background2")));
  placeWall(level->walls[0], Translate(-0.4f, 0.5f, 0) * Rotate(0.1f, Z));
  placeWall(level->walls[1], Translate(0.5f, -0.24f, 0));
  placeWall(level->walls[2], Translate(1.4f, 0.5f, 0) * Rotate(-0.1f, Z));
  level->masks = {newMask(Translate(-50.5f, 0, 0)), newMask(Translate(51.5f, 0, 0)), newMask(Translate(0, -50.5f, 0)),
                  newMask(Translate(0, 51.5f, 0))};
  return level;
}

Scene generateScene(const LevelObject& level) {
  Scene scene = NewScene(level.name);
  Add(*scene, level.background);
  for (const Wall& wall : level.walls) Add(*scene, wall.mesh);
  Add(*scene, level.enemy.mesh);
  Add(*scene, level.player.mesh);
  Add(*scene, level.ball.mesh);
  Add(*scene, level.enemy.particles.mesh);
  Add(*scene, level.ball.dust.mesh);
  for (const Mesh& mask : level.masks) Add(*scene, mask);
  return scene;
}

void resetLevel(LevelObject& level) {
  resetPlayer(level.player);
  resetBall(level.ball);
  resetEnemy(level.enemy);
  level.beaten = false;
}

void start(const LevelObject& level) {
  Play(*mixer, level.name, "background", true, true, 1.0f);
  Play(*mixer, "board", "board", true, true, 1.0f);
  SetLevel(*mixer, "board", 0.0f);
}

bool lost(const LevelObject& level) { return level.player.lives <= 0; }
bool won(const LevelObject& level) { return level.enemy.health <= 0; }

namespace {

// A whole count within 1..most; NaN and infinities end up at one of the bounds instead of in an
// undefined conversion.
int countWithin(float count, int most) {
  if (!(count >= 1)) return 1;
  if (count >= static_cast<float>(most)) return most;
  return static_cast<int>(count);
}

}  // namespace

int framePieces(float dt) { return countWithin(std::ceil(dt / LONGEST_PIECE), MAX_PIECES); }

int ballSteps(float dt) { return countWithin(std::trunc(dt / STEP), MAX_BALL_STEPS); }

int update(LevelObject& level, float t, float dt) {
  update(level.enemy, t, dt);

  MaterialDataObject& wallpaper = *level.background->material;
  setValue(wallpaper.attributes.at("t"), 0, t);
  MarkChanged(wallpaper.dirtyAttributes, "t");

  // The board and the ball see a long frame as several short ones, so the board's braking never
  // overshoots and the ball never steps through the board. One piece (any frame up to 20 ms) is the
  // board's move and the ball's steps over the whole frame.
  const int pieces = framePieces(dt);
  const float piece = dt / static_cast<float>(pieces);
  const int n = ballSteps(piece);
  const float step = piece / static_cast<float>(n);
  int result = 0;
  for (int k = 1; k <= pieces; ++k) {
    const float pieceEnd = k == pieces ? t : t - static_cast<float>(pieces - k) * piece;
    update(level.player, piece);
    for (int i = 0; i < n; ++i)
      result += update(level.ball, level.player, level.enemy, level.walls, step, pieceEnd);
  }

  if (level.enemy.health <= 0) {
    // Once: whatever music the beaten level's screen starts afterwards (the win's "wind") plays on.
    if (!level.beaten) Stop(*mixer, "background");
    level.beaten = true;
    level.ball.speed = 0.1f;
  }
  return result;
}

void disableBallShadow(LevelObject& level) {
  MeshObject& mesh = *level.ball.mesh;
  std::fill(mesh.instanceTransforms.begin() + 1, mesh.instanceTransforms.end(), mesh.instanceTransforms[0]);
}

}  // namespace quorvath
