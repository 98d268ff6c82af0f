/*
 * Tests the 2-, 3- and 4-component vector types over float, double and integer elements. It covers
 * componentwise arithmetic, scalar scaling and division, signed zeros, and length, dot and cross
 * products. It also covers normalisation including the zero vector, conversions between sizes,
 * setter-style accessors, and text output with five decimals per component.
 */
#include "core/vector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vondrel {
namespace {

TEST(Vector, Arithmetic) {
  const Vec3f a{1, 2, 3};
  const Vec3f b{4, 5, 6};
  EXPECT_EQ(a + b, (Vec3f{5, 7, 9}));
  EXPECT_EQ(a - b, (Vec3f{-3, -3, -3}));
  EXPECT_EQ(NewVec2f(1, 2) + NewVec2f(3, 4), NewVec2f(4, 6));
  EXPECT_EQ(NewVec2f(1, 2) - NewVec2f(3, 5), NewVec2f(-2, -3));
  // Vector times vector is componentwise, not a dot product: (1·2, 2·3, 3·4, 4·5).
  EXPECT_EQ(NewVec4f(1, 2, 3, 4) * NewVec4f(2, 3, 4, 5), NewVec4f(2, 6, 12, 20));
  EXPECT_EQ(a * 2.0f, (Vec3f{2, 4, 6}));
  EXPECT_EQ(2.0f * a, (Vec3f{2, 4, 6}));
  EXPECT_EQ(NewVec2f(1, 2) * 3, NewVec2f(3, 6));
  EXPECT_EQ(a / 2.0f, (Vec3f{0.5f, 1, 1.5f}));
  EXPECT_EQ(NewVec4f(2, 4, 6, 8) / 2, NewVec4f(1, 2, 3, 4));
  // Integer vectors multiply componentwise too, keeping signs.
  EXPECT_EQ((Vec2I32{3, -4}) * (Vec2I32{2, 2}), (Vec2I32{6, -8}));
}

TEST(Vector, DivisionByTheScalarItselfNotItsReciprocal) {
  // 1/3 as float is not exact, so multiplying by it would round 3 to 1.0000001 or so.
  const Vec3f v = Vec3f{3, 0.3f, 7} / 3.0f;
  EXPECT_EQ(v.x(), 3.0f / 3.0f);
  EXPECT_EQ(v.y(), 0.3f / 3.0f);
  EXPECT_EQ(v.z(), 7.0f / 3.0f);
  // Each component follows IEEE division by zero: 1/0 is +inf, -1/0 is -inf, 0/0 is NaN.
  const Vec3f inf = Vec3f{1, -1, 0} / 0.0f;
  EXPECT_EQ(inf.x(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(inf.y(), -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(inf.z()));
}

TEST(Vector, NegationGivesSignedZero) {
  const Vec3f n = -Vec3f{0, 1, 2};
  // -0 compares equal to 0, so the sign bit is checked separately.
  EXPECT_EQ(n, (Vec3f{0, -1, -2}));
  EXPECT_TRUE(std::signbit(n.x()));
}

TEST(Vector, LengthDotCross) {
  EXPECT_EQ(Length(NewVec2f(3, 4)), 5.0f);
  EXPECT_EQ(Length(NewVec3f(2, 3, 6)), 7.0f);
  EXPECT_EQ(Dot(NewVec3f(1, 2, 3), NewVec3f(4, 5, 6)), 32.0f);
  EXPECT_EQ(Dot(NewVec2f(1, 2), NewVec2f(3, 4)), 11.0f);
  // X × Y = Z, and swapping the operands flips the sign.
  EXPECT_EQ(Cross(X, Y), Z);
  EXPECT_EQ(Cross(Y, Z), X);
  EXPECT_EQ(Cross(Y, X), -Z);
  // The sum runs from x onward: (1e8 + -1e8) + 1 = 1, not 1e8 + (-1e8 + 1) = 0.
  EXPECT_EQ(Dot(NewVec3f(1e8f, -1e8f, 1), NewVec3f(1, 1, 1)), 1.0f);
}

TEST(Vector, Normalized) {
  // A 3-4-5 vector divides by length 5, giving (0.6, 0.8).
  EXPECT_EQ(Normalized(NewVec2f(3, 4)), NewVec2f(0.6f, 0.8f));
  // A zero vector stays zero rather than becoming NaN from dividing 0 by 0.
  EXPECT_EQ(Normalized(NewVec3f(0, 0, 0)), NewVec3f(0, 0, 0));
  EXPECT_EQ(Normalized(NewVec2f(0, 0)), NewVec2f(0, 0));
  const Vec3f negZero = Normalized(-NewVec3f(0, 0, 0));
  // Negated zeros keep their sign bits through normalisation.
  EXPECT_TRUE(std::signbit(negZero.x()) && std::signbit(negZero.y()) && std::signbit(negZero.z()));
  EXPECT_NEAR(Length(Normalized(NewVec3f(1, 2, 3))), 1.0f, 1e-6f);
  const Vec2f nan = Normalized(NewVec2f(std::numeric_limits<float>::infinity(), 1));
  // An infinite component makes the length infinite, and inf divided by inf is NaN.
  EXPECT_TRUE(std::isnan(nan.x()));
}

TEST(Vector, ConversionsAndSetters) {
  // From a Vec2 the third component is passed in; from a Vec4, w is dropped.
  EXPECT_EQ(ToVec3(NewVec2f(1, 2), 5), NewVec3f(1, 2, 5));
  EXPECT_EQ(ToVec3(NewVec4f(1, 2, 3, 4)), NewVec3f(1, 2, 3));
  EXPECT_EQ(xyz(NewVec4f(1, 2, 3, 4)), NewVec3f(1, 2, 3));
  EXPECT_EQ(ToVec4(NewVec3f(1, 2, 3), 1), NewVec4f(1, 2, 3, 1));
  EXPECT_EQ(ToVec2(NewVec3f(1, 2, 3)), NewVec2f(1, 2));
  EXPECT_EQ(NewVec2(1.5f, 2.5f), NewVec2f(1.5f, 2.5f));
  EXPECT_EQ(Vec4f{}, NewVec4f(0, 0, 0, 0));

  Vec2f v = NewVec2f(1, 2);
  // Called with an argument, the accessor sets the component.
  v.x(7);
  Vec3f w = NewVec3f(1, 2, 3);
  w.z(9);
  EXPECT_EQ(v, NewVec2f(7, 2));
  EXPECT_EQ(w, NewVec3f(1, 2, 9));
  EXPECT_EQ(NewVec4f(1, 2, 3, 4).w(), 4.0f);
  EXPECT_EQ((Vec2U32{640, 480}).y(), 480u);
}

TEST(Vector, Text) {
  // Each component prints with five decimals, separated by two spaces, even for integer vectors.
  EXPECT_EQ(toString(NewVec3f(1, -2.5f, 0)), "(1.00000  -2.50000  0.00000)");
  EXPECT_EQ(toString(Vec2I32{3, 4}), "(3.00000  4.00000)");
  EXPECT_EQ(toString(Vec2F64{0.123456, -0.0}), "(0.12346  -0.00000)");
  const uint64_t big = std::numeric_limits<uint64_t>::max();
  // The uint64 maximum prints as 2^64 because the value goes through a double, as with
  // FormatFixed.
  EXPECT_EQ(toString(Vec4U64{big, big, big, big}),
            "(18446744073709551616.00000  18446744073709551616.00000  18446744073709551616.00000  "
            "18446744073709551616.00000)");
  EXPECT_EQ(toString(Vec3I64{-5, 0, 5}), "(-5.00000  0.00000  5.00000)");
}

}  // namespace
}  // namespace vondrel
