// The enemy: the flat model of a level whose triangles are its hit points. Each triangle the ball
// touches disappears; the enemy is beaten when none is left. It bobs, flinches and glows when hit,
// throws fragments at the point of impact and roars at random times (track "effects").
//
// The mesh holds plain triangles (triangle k at vertices 3k to 3k+2; a removed one has all three
// positions at the origin) and two instances: 0 a faint halo, 1 the body. Main thread only.
#pragma once

#include <string_view>
#include <vector>

#include "animation.hpp"
#include "core/matrix.hpp"
#include "core/vector.hpp"
#include "game/particles.hpp"
#include "mesh.hpp"

namespace quorvath {

// Held by value in its level.
struct Enemy {
  int health = 0;                                    // triangles left; 0 or less = beaten
  vondrel::Mesh mesh;
  vondrel::AnimationState<vondrel::Mat4> idleAnimation;  // the endless bobbing
  vondrel::AnimationState<vondrel::Mat4> hitAnimation;   // the flinch after a hit
  vondrel::Mat4 baseTransform = vondrel::Unit4;      // where the enemy stands
  ParticleSystem particles;                          // the fragments thrown at a hit
  std::vector<vondrel::Vec3f> intactPositions;       // every triangle, restored by a reset
  float nextRoar = 0;                                // game time of the next roar
};

// The enemy of the model resource at path in package "default", reset.
Enemy newEnemy(std::string_view path);
// The enemy of a model mesh already loaded (material of DEFAULT_MATERIAL's type), reset.
Enemy newEnemy(const vondrel::MeshObject& model);
void resetEnemy(Enemy& enemy);
void update(Enemy& enemy, float t, float dt);
// Removes the triangle whose first vertex is i, hit by the ball at ballPosition at game time t.
void hit(Enemy& enemy, const vondrel::Vec3f& ballPosition, int64_t i, float t);
// The flinch: twice shrinking to 0.9 and turning by 0.1 rad and back, within 0.2 s.
vondrel::Animation<vondrel::Mat4> collisionAnimation();
// The fragments' factory.
std::pair<vondrel::Animation<vondrel::Mat4>, float> randomParticleAnimation();

}  // namespace quorvath
