// The enemy: construction from its model, reset, per-frame update and hits.
#include "game/enemy.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio.hpp"
#include "core/color.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"
#include "game/globals.hpp"
#include "resources.hpp"

namespace quorvath {

using namespace vondrel;

namespace {

constexpr float PI = std::numbers::pi_v<float>;
// Glow is read and changed only at instance 1; the halo keeps the 0.5 newEnemy gives it.
constexpr int BODY = 1;  // the instance that glows with hits; 0 is the halo

// Clamped to 0..30 seconds, so a negative draw roars at once and no wait passes 30.
float roarDelay() { return std::clamp(static_cast<float>(Gauss(15, 5)), 0.0f, 30.0f); }

Animation<Mat4> idleAnimation() {
  auto bob = [](const AnimationState<Mat4>& state, float) {
    // Bob of ±0.03 in y, peaking at a quarter and three quarters of each 2 s cycle.
    return Translate(0, std::sin(2 * PI * t(state)) * 0.03f, 0);
  };
  return NewAnimation<Mat4>(bob, 2.0f, AnimationDirection::Forward, 0);
}

// One small grey triangle per fragment, all hidden until the first hit.
ParticleSystem newFragments() {
  const std::vector<Vec3f> corners = {{0, -0.01f, 0}, {0.01f, 0.01f, 0}, {-0.01f, 0.01f, 0}};
  constexpr int COUNT = 5000;
  Mesh mesh = NewMesh(corners, std::vector<Vec4f>(3, Vec4f{0.7f, 0.7f, 0.7f, 0.7f}), {}, Unit4,
                      std::vector<Mat4>(COUNT, Mat4{}), InitMaterialData(EMPTY_MATERIAL, ""), "");
  makeTextureless(*mesh);
  return newParticleSystem(mesh, COUNT, 0.2f, 1000.0f, randomParticleAnimation);
}

}  // namespace

Animation<Mat4> collisionAnimation() {
  static const Mat4 flinched = Scale(0.9f, 0.9f, 1) * Rotate(0.1f, Z);
  auto blend = [](const AnimationState<Mat4>& state, float) {
    const float p = t(state);
    // Element-wise blend by progress p: 0 gives the identity, 1 the flinched matrix.
    return Unit4 * (1 - p) + flinched * p;
  };
  return NewAnimation<Mat4>(blend, 0.05f, AnimationDirection::Alternate, 4);
}

std::pair<Animation<Mat4>, float> randomParticleAnimation() {
  const auto a = static_cast<float>(Rand(2 * std::numbers::pi));
  const auto s = static_cast<float>(Rand(0.1) + 0.1);
  const Vec2f v = {s * std::cos(a), s * std::sin(a)};
  const auto w = static_cast<float>(Rand(std::numbers::pi) * 4);
  auto fall = [v, w](const AnimationState<Mat4>& state, float dt) {
    const float p = t(state);
    // The y drift gains p·π as progress grows, so fragments sink faster (y grows downwards) while
    // shrinking to nothing at p = 1.
    return Translate(v.data[0] * dt, (p * PI + v.data[1]) * dt, 0) * state.currentValue * Rotate(w * dt, Z) *
           Scale(1 - p, 1 - p, 1);
  };
  return {NewAnimation<Mat4>(fall, 5.0f, AnimationDirection::Forward, 1), 5.0f};
}

Enemy newEnemy(std::string_view path) {
  const std::vector<MeshTree> trees = LoadMeshes(path, DEFAULT_MATERIAL, "default");
  // Only the first mesh of the first tree is used; an empty file raises.
  if (trees.empty()) RaiseIndexEmpty();
  const std::vector<Mesh> meshes = toSeq(trees[0]);
  if (meshes.empty()) RaiseIndexEmpty();
  return newEnemy(*meshes[0]);
}

Enemy newEnemy(const MeshObject& loaded) {
  Enemy enemy;
  enemy.hitAnimation = NewAnimationState(Unit4);
  enemy.idleAnimation = NewAnimationState(idleAnimation(), Unit4);

  // A copy shares its attribute lists with the loaded mesh: the colour gets a list of its own.
  MeshObject model = loaded;
  model.vertexData.erase("color");
  InitVertexAttribute(model, "color", std::vector<Vec4f>(static_cast<size_t>(model.vertexCount), ToRGBA("#ffffffff")));
  // Instance 0, a hair larger at 1.01, is the halo: transparency 0.9 and glow 0.5; the body is
  // opaque and starts without glow.
  model.instanceTransforms = {Scale(1.01f, 1.01f, 1), Unit4};
  InitInstanceAttribute(model, "transparency", std::vector<float>{0.9f, 0.0f});
  InitInstanceAttribute(model, "glow", std::vector<float>{0.5f, 0.0f});

  // Non-indexed, so triangle k owns vertices 3k to 3k+2, the layout collideWithEnemy and hit rely
  // on.
  enemy.mesh = std::make_shared<MeshObject>(AsNonIndexedMesh(model));
  std::vector<Vec3f>& positions = GetAttribute<Vec3f>(*enemy.mesh, "position");
  for (Vec3f& p : positions) p.data[2] = 0;
  Transform(*enemy.mesh, "position", Scale(0.2f, 0.2f, 1));
  // Copied after flattening and scaling, so a reset restores exactly the shape in play.
  enemy.intactPositions = positions;
  // One hit point per triangle: 600 vertices give 200.
  enemy.health = static_cast<int>(enemy.mesh->vertexCount / 3);

  enemy.particles = newFragments();
  resetEnemy(enemy);
  Start(enemy.idleAnimation);
  return enemy;
}

void resetEnemy(Enemy& enemy) {
  enemy.baseTransform = Translate(0.5f, 0.3f, 0);
  enemy.health = static_cast<int>(enemy.mesh->vertexCount / 3);
  UpdateAttributeData(*enemy.mesh, "position", enemy.intactPositions);
  enemy.nextRoar = roarDelay();
  resetParticles(enemy.particles);
}

void update(Enemy& enemy, float t, float dt) {
  update(enemy.particles, dt, t);
  const Mat4& idle = Advance(enemy.idleAnimation, dt);
  const Mat4& flinch = Advance(enemy.hitAnimation, dt);
  // The flinch is rightmost, so it scales and turns the model about its own origin.
  enemy.mesh->transform = enemy.baseTransform * idle * flinch;
  const float glow = GetAttribute<float>(*enemy.mesh, "glow", BODY);
  // Glow fades by 1 per second and stops at 0: a full glow of 1 is gone after 1 s.
  if (glow > 0) UpdateAttributeData(*enemy.mesh, "glow", BODY, std::max(glow - dt, 0.0f));
  if (t >= enemy.nextRoar) {
    Play(*mixer, "roar2", "effects", false, false, static_cast<float>(Rand(0.1) + 0.3));
    enemy.nextRoar = t + roarDelay();
  }
}

void hit(Enemy& enemy, const Vec3f& ballPosition, int64_t i, float t) {
  MeshObject& mesh = *enemy.mesh;
  // i must be a triangle's first vertex; the three positions at the origin are the mark removed
  // looks for.
  for (int64_t k = i; k < i + 3; ++k) UpdateAttributeData(mesh, "position", k, Vec3f{0, 0, 0});
  enemy.health -= 1;
  // A fresh state restarts the flinch, even mid-flinch.
  enemy.hitAnimation = NewAnimationState(collisionAnimation(), Unit4);
  Start(enemy.hitAnimation);
  enemy.particles.mesh->transform = Translate(ballPosition);
  setStartTime(enemy.particles, t);
  const float glow = GetAttribute<float>(mesh, "glow", BODY);
  // Each hit adds 0.1 up to 1, so ten quick hits reach full glow.
  UpdateAttributeData(mesh, "glow", BODY, std::min(glow + 0.1f, 1.0f));
  if (enemy.health < 1) enemy.baseTransform = Mat4{};
  Play(*mixer, "hit_enemy_01", "effects", false, false, 1.0f);
  Play(*mixer, "hit_enemy_02", "effects", false, false, 1.0f);
}

}  // namespace quorvath
