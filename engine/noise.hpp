// Two-dimensional gradient noise: a pure function of position and seed, smooth, 0 at every lattice
// point, magnitude at most about 0.71. Each lattice corner's gradient comes from a hash of the corner
// and the seed, so there is no permutation table and no state. Only two dimensions.
#pragma once

#include <cstdint>

#include "core/vector.hpp"

namespace vondrel {

// The noise value at p for the given seed.
float Perlin(const Vec2f& p, int32_t seed);

// The unit gradient of a lattice corner (whole-number components).
Vec2f randomGradient(const Vec2f& corner, int32_t seed);

// The eased blend from a (t = 0) to b (t = 1) with the fade 6t^5 - 15t^4 + 10t^3.
float interpolate(float a, float b, float t);

// The hash of the triple (x, y, seed) from which a corner's gradient angle is taken. -0 hashes like +0.
int64_t hashCorner(float x, float y, int32_t seed);

}  // namespace vondrel
