/*
 * Pins the noise helpers to fixed outputs: the corner hash, the gradient it yields, the eased
 * interpolation weight, and Perlin values rebuilt by hand from corner gradients.
 */
#include "noise.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vondrel {
namespace {

TEST(Noise, HashAndGradientOfTheOrigin) {
  EXPECT_EQ(hashCorner(0, 0, 0), -1527050993994524674);
  // Negative zero must land on the same lattice corner as zero, and both the seed and the axis
  // order change the hash.
  EXPECT_EQ(hashCorner(-0.0f, -0.0f, 0), hashCorner(0, 0, 0));
  EXPECT_NE(hashCorner(0, 0, 1), hashCorner(0, 0, 0));
  EXPECT_NE(hashCorner(1, 0, 0), hashCorner(0, 1, 0));
  const Vec2f g = randomGradient({0, 0}, 0);
  EXPECT_NEAR(g.x(), 0.50599f, 1e-5f);
  EXPECT_NEAR(g.y(), -0.86254f, 1e-5f);
}

TEST(Noise, Interpolate) {
  const struct {
    float a, b, t, expected;
  } cases[] = {{2, 6, 0, 2}, {2, 6, 1, 6}, {2, 6, 0.5f, 4}, {-1, 1, 0.5f, 0}, {0, 1, 0.25f, 0.103515625f}};
  for (const auto& c : cases) EXPECT_EQ(interpolate(c.a, c.b, c.t), c.expected) << c.a << " " << c.b << " " << c.t;
}

TEST(Noise, Perlin) {
  // On a lattice point, the offset to its own corner is zero and the other corners carry zero
  // weight.
  for (const Vec2f p : {Vec2f{0, 0}, Vec2f{3, 0}, Vec2f{-2, 5}}) EXPECT_EQ(Perlin(p, 7), 0.0f) << toString(p);
  // Halfway between (0, 0) and (1, 0): the mean of the two corner values 0.5 * g.x.
  const float expected = 0.5f * (0.5f * randomGradient({0, 0}, 0).x() - 0.5f * randomGradient({1, 0}, 0).x());
  EXPECT_NEAR(Perlin({0.5f, 0}, 0), 0.32505f, 1e-5f);
  EXPECT_FLOAT_EQ(Perlin({0.5f, 0}, 0), expected);
  EXPECT_EQ(Perlin({0.3f, 0.7f}, 1), Perlin({0.3f, 0.7f}, 1));

  // (-0.5, 0) lies in the cell whose lower corner is (-1, 0).
  const float left = 0.5f * randomGradient({-1, 0}, 3).x();
  // The offset from the upper corner (0, 0) is (-0.5, 0), hence the minus sign.
  const float right = -0.5f * randomGradient({0, 0}, 3).x();
  EXPECT_FLOAT_EQ(Perlin({-0.5f, 0}, 3), 0.5f * (left + right));

  // Seeds give unrelated sequences along one line; values stay within about 0.71.
  float seen[3][16];
  for (int s = 0; s < 3; ++s)
    for (int i = 0; i < 16; ++i) {
      // y = 0.25 keeps every sample off the lattice, where every seed would give 0.
      seen[s][i] = Perlin({0.37f * static_cast<float>(i) + 0.1f, 0.25f}, s);
      EXPECT_LE(std::fabs(seen[s][i]), 0.71f);
    }
  int same = 0;
  for (int i = 0; i < 16; ++i) same += (seen[0][i] == seen[1][i]) + (seen[1][i] == seen[2][i]);
  EXPECT_EQ(same, 0);
}

}  // namespace
}  // namespace vondrel
