// Particle systems: one instanced mesh whose instances are the particles. Each live particle runs its
// own value animation on its instance transform; a dead one is hidden by a zero transform. While a
// system is active (from its start time for `duration` seconds) particles are born at most `rate` per
// second and at most one per update, at the mesh transform (the emitter), randomly scaled.
// Random numbers come from the process-wide generator. Main thread only.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "animation.hpp"
#include "core/matrix.hpp"
#include "core/vector.hpp"
#include "mesh.hpp"

namespace quorvath {

// The animation of a newborn particle and its lifetime (seconds).
using ParticleFactory = std::function<std::pair<vondrel::Animation<vondrel::Mat4>, float>()>;

// Held by value by its owner.
struct ParticleSystem {
  vondrel::Mesh mesh;      // one instance per particle; ignores its own transform for them; starts hidden
  double startTime = 0;    // game time the system became active; 0 = never started
  double endTime = 0;      // startTime + duration
  float duration = 0;      // seconds of emission after the start
  int count = 0;           // particles (instances)
  float rate = 0;          // births per second
  double lastSpawn = 0;    // game time of the last birth
  std::vector<float> lifetimes;  // remaining life (seconds); 0 or less = dead
  std::vector<vondrel::AnimationState<vondrel::Mat4>> animations;
  ParticleFactory factory;
};

// A system over a copy of mesh, inactive and empty.
ParticleSystem newParticleSystem(const vondrel::Mesh& mesh, int count, float duration, float rate,
                                 ParticleFactory factory);

double startTime(const ParticleSystem& system);
// Starts the system at game time t (0 keeps it silent); it then emits until t + duration.
void setStartTime(ParticleSystem& system, double t);

// One step: live particles age by dt and advance; a dead one may be born when the system is active;
// the rest are hidden. The mesh's active instances end after the last particle shown, so the dead
// tail is neither uploaded nor drawn.
void update(ParticleSystem& system, float dt, double t);

// Back to inactive and empty.
void resetParticles(ParticleSystem& system);

// The dust of the screens' backgrounds: specks of `color` drifting up and to the right from below
// the playfield's bottom-left corner, started at game time 1.0.
ParticleSystem createBackgroundParticles(const vondrel::Vec4f& color, int count);
// The dust's factory: a 60 s drift at a random angle, speed and spin.
std::pair<vondrel::Animation<vondrel::Mat4>, float> dustAnimation();

}  // namespace quorvath
