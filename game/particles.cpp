// Particle systems and the background dust.
#include "game/particles.hpp"

#include <cmath>

#include "core/random.hpp"
#include "game/globals.hpp"
#include "material.hpp"

namespace quorvath {

using namespace vondrel;

namespace {

constexpr Mat4 ZERO_MATRIX = {};

}  // namespace

ParticleSystem newParticleSystem(const Mesh& mesh, int count, float duration, float rate, ParticleFactory factory) {
  ParticleSystem system;
  // The system works on its own MeshObject copied from the given one, since update writes its
  // instance transforms and visibility every step.
  system.mesh = std::make_shared<MeshObject>(*mesh);
  system.mesh->applyMeshTransformToInstances = false;
  system.mesh->visible = false;
  system.duration = duration;
  system.count = count;
  system.rate = rate;
  system.factory = std::move(factory);
  // Sizes lifetimes and animations to count; update indexes both, and the mesh's instance
  // transforms, from 0 to count - 1.
  resetParticles(system);
  return system;
}

double startTime(const ParticleSystem& system) { return system.startTime; }

void setStartTime(ParticleSystem& system, double t) {
  system.startTime = t;
  system.endTime = t + system.duration;
}

void update(ParticleSystem& system, float dt, double t) {
  // Live particles keep ageing and moving outside the active span; only births need an active
  // system.
  const bool active = system.startTime != 0 && t < system.endTime;
  MeshObject& mesh = *system.mesh;
  mesh.visible = true;
  size_t drawn = 0;  // one past the last particle shown this update
  for (size_t i = 0; i < static_cast<size_t>(system.count); ++i) {
    if (system.lifetimes[i] > 0) {
      system.lifetimes[i] -= dt;
      mesh.instanceTransforms[i] = Advance(system.animations[i], dt);
      // drawn follows the highest index shown: with particles 0–4 shown and the rest dead it ends
      // at 5, and a dead particle below index 4 still gets a zero matrix.
      drawn = i + 1;
    } else if (active && t > system.lastSpawn + 1.0 / system.rate) {
      auto [animation, lifetime] = system.factory();
      system.lifetimes[i] = lifetime;
      const auto u = static_cast<float>(Rand(1.0));
      const auto w = static_cast<float>(Rand(1.0));
      AnimationState<Mat4>& state = system.animations[i];
      state = NewAnimationState(animation, Unit4);
      // The mesh's own transform is not applied to instances, so each newborn carries the emitter
      // transform itself, scaled in x by u + 0.5 and in y by w + 0.5.
      ResetState(state, mesh.transform * Scale(u + 0.5f, w + 0.5f, 1));
      Start(state);
      mesh.instanceTransforms[i] = state.currentValue;
      system.lastSpawn = t;
      drawn = i + 1;
    } else {
      mesh.instanceTransforms[i] = ZERO_MATRIX;
    }
  }
  // The dead after the last shown particle are invisible anyway: neither drawn nor uploaded.
  mesh.activeInstances = static_cast<int64_t>(drawn);
}

void resetParticles(ParticleSystem& system) {
  system.startTime = 0;
  system.endTime = 0;
  system.lastSpawn = 0;
  const auto n = static_cast<size_t>(system.count);
  system.lifetimes.assign(n, 0.0f);
  system.animations.assign(n, AnimationState<Mat4>{});
}

std::pair<Animation<Mat4>, float> dustAnimation() {
  const auto a = static_cast<float>(Rand(0.6) - 1.0853981971740723);
  const auto s = static_cast<float>(Rand(0.08) + 0.05);
  const Vec2f v = {s * std::cos(a), s * std::sin(a)};
  const auto r = static_cast<float>(Rand(0.5) + 0.7);
  auto drift = [v, r](const AnimationState<Mat4>& state, float dt) {
    // The translation on the left moves the speck in playfield coordinates by v × dt, while the
    // rotation on the right spins it by r × dt about its own Z axis.
    return Translate(v.data[0] * dt, v.data[1] * dt, 0) * state.currentValue * Rotate(r * dt, Z);
  };
  // The 60 s lifetime matches the 60 given to the animation.
  return {NewAnimation<Mat4>(drift, 60.0f, AnimationDirection::Forward, 1), 60.0f};
}

ParticleSystem createBackgroundParticles(const Vec4f& color, int count) {
  const std::vector<Vec3f> corners = {{0, -0.001f, 0}, {0.003f, 0.001f, 0}, {-0.003f, 0.001f, 0}};
  Mesh mesh = NewMesh(corners, std::vector<Vec4f>(3, color), std::vector<Vec2f>(3, Vec2f{0, 0}),
                      Translate(-0.5f, 1.5f, 0), std::vector<Mat4>(static_cast<size_t>(count), Unit4),
                      InitMaterialData(EMPTY_MATERIAL, ""), "dust");
  // Three brightnesses in equal shares; a remainder of the division stays unlit so that every
  // instance has a value.
  std::vector<float> glow(static_cast<size_t>(count), 0.0f);
  // With 600 specks share is 200: indices 0–199 stay 0, 200–399 get 0.05 and 400–599 get 0.3; with
  // 601 specks index 600 also stays 0.
  const size_t share = static_cast<size_t>(count / 3);
  for (size_t i = 0; i < share; ++i) {
    glow[share + i] = 0.05f;
    glow[2 * share + i] = 0.3f;
  }
  std::span<float> shuffled(glow.data(), 3 * share);
  // Only the first 3 × share values are shuffled, so the brightnesses land on random specks while
  // the remainder stays at the end.
  GlobalRandom().shuffle(shuffled);
  InitInstanceAttribute(*mesh, "glow", glow);
  makeTextureless(*mesh);
  ParticleSystem system = newParticleSystem(mesh, count, 360000.0f, 3.0f, dustAnimation);
  // Not 0, which update reads as never started; emission then lasts 360000 s from here.
  setStartTime(system, 1.0);
  return system;
}

}  // namespace quorvath
