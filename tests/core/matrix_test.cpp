/*
 * Tests the row-major matrices against hand-worked numbers and against GLM, whose storage is
 * column-major. Element (r, c) sits at flat offset 4r + c, and access is bounds-checked on that
 * offset, which decides both the values and the error messages expected here. Products apply the
 * rightmost factor first, and a vector product does not divide by w. The projections map depth
 * onto 0 to 1 as GLM's left-handed zero-to-one forms do. The last test pins the fixed four-decimal
 * text form.
 */
#include "core/matrix.hpp"

#include <gtest/gtest.h>

#include "support/expect_error.hpp"

#include <cmath>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "core/errors.hpp"

namespace vondrel {
namespace {

using test::ExpectError;

// GLM stores columns (g[c][r]); ours stores rows, so element (r, c) is g[c][r].
void ExpectMatchesGlm(const Mat4& m, const glm::mat4& g, float tolerance = 0) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m(r, c), g[c][r], tolerance) << "row " << r << ", column " << c;
}

Mat4 Sample() {
  Mat4 m;
  // Fills 1 to 16 in storage order, so element (r, c) holds 4r + c + 1.
  for (int i = 0; i < 16; ++i) m.data[i] = static_cast<float>(i + 1);
  return m;
}

TEST(Matrix, ElementAccessIsRowMajor) {
  Mat4 m = Sample();
  // Row 1, column 2 is offset 1*4 + 2 = 6, which holds 7.
  EXPECT_EQ(m(1, 2), 7.0f);
  EXPECT_EQ(m[6], 7.0f);
  EXPECT_EQ(m(0, 5), 6.0f);  // the flat offset is checked, not the column alone
  m[15] = -1;
  EXPECT_EQ(m.data[15], -1.0f);
  // Row 2 covers offsets 8 to 11, which hold 9 to 12; column 1 covers offsets 1, 5, 9 and 13.
  EXPECT_EQ(Row(m, 2), NewVec4f(9, 10, 11, 12));
  EXPECT_EQ(Col(m, 1), NewVec4f(2, 6, 10, 14));
  // A Mat23 has three columns, so (1, 0) is offset 3, which holds 4.
  EXPECT_EQ((Mat23{{1, 2, 3, 4, 5, 6}})(1, 0), 4.0f);
}

TEST(Matrix, IndexErrors) {
  const Mat4 m = Sample();
  // Multiplying this row by 4 leaves int64, so the offset computation reports overflow before any
  // bounds check happens.
  const int64_t huge = INT64_MAX / 2;
  const struct {
    const char* what;
    void (*access)(const Mat4&);
    const char* kind;
    const char* message;
  } cases[] = {
      {"[16]", [](const Mat4& m) { (void)m[16]; }, "IndexDefect", "index 16 not in 0 .. 15"},
      {"[-1]", [](const Mat4& m) { (void)m[-1]; }, "IndexDefect", "index -1 not in 0 .. 15"},
      {"(4, 0)", [](const Mat4& m) { (void)m(4, 0); }, "IndexDefect", "index 16 not in 0 .. 15"},
      {"(3, 4)", [](const Mat4& m) { (void)m(3, 4); }, "IndexDefect", "index 16 not in 0 .. 15"},
      {"Row 4", [](const Mat4& m) { (void)Row(m, 4); }, "IndexDefect", "index 16 not in 0 .. 15"},
      {"Row -1", [](const Mat4& m) { (void)Row(m, -1); }, "IndexDefect", "index -4 not in 0 .. 15"},
      {"Col 4", [](const Mat4& m) { (void)Col(m, 4); }, "IndexDefect", "index 16 not in 0 .. 15"},
      {"Col -1", [](const Mat4& m) { (void)Col(m, -1); }, "IndexDefect", "index -1 not in 0 .. 15"},
      {"Row huge", [](const Mat4& m) { (void)Row(m, huge); }, "OverflowDefect", "over- or underflow"},
      {"(huge, 0)", [](const Mat4& m) { (void)m(huge, 0); }, "OverflowDefect", "over- or underflow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectError([&] { c.access(m); }, c.kind, c.message);
  }
  Mat4 w;
  ExpectError([&] { w[16] = 1; }, "IndexDefect", "index 16 not in 0 .. 15");
  // A Mat23 has six elements, so its range is 0 to 5.
  ExpectError([] { (void)(Mat23{})[6]; }, "IndexDefect", "index 6 not in 0 .. 5");
}

TEST(Matrix, Products) {
  const Mat4 a = Sample();
  EXPECT_EQ(Unit4f32 * a, a);
  EXPECT_EQ(a * Unit4, a);
  EXPECT_EQ(Unit4 * NewVec3f(1, 2, 3), NewVec3f(1, 2, 3));
  EXPECT_EQ(Translate(1, 2, 3) * NewVec3f(0, 0, 0), NewVec3f(1, 2, 3));
  // The scale acts first: 1*2 + 1 = 3; with the order reversed, (1 + 1)*2 = 4.
  EXPECT_EQ(Translate(1, 0, 0) * Scale(2, 2, 2) * NewVec3f(1, 0, 0), NewVec3f(3, 0, 0));
  EXPECT_EQ(Scale(2, 2, 2) * Translate(1, 0, 0) * NewVec3f(1, 0, 0), NewVec3f(4, 0, 0));
  // No division by w, whatever the last row holds.
  EXPECT_EQ(a * NewVec3f(1, 0, 0), NewVec3f(1 + 4, 5 + 8, 9 + 12));
  // These are the row sums: 1+2+3+4 = 10, 5+6+7+8 = 26, 9+10+11+12 = 42 and 13+14+15+16 = 58.
  EXPECT_EQ(a * NewVec4f(1, 1, 1, 1), NewVec4f(10, 26, 42, 58));
  EXPECT_EQ((a * 2.0f)[15], 32.0f);
  // Offset 7 holds 8, so the sum is 16; offset 15 holds 16, so the scaled value is 32.
  EXPECT_EQ((a + a)[7], 16.0f);

  glm::mat4 ga, gb;
  const Mat4 b = Rotate(0.7f, Normalized(NewVec3f(1, 2, 3))) * Translate(NewVec3f(4, -5, 6));
  // Transposes on copy, since GLM's first index is the column.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) ga[c][r] = a(r, c), gb[c][r] = b(r, c);
  // The tolerance absorbs the rounding differences between the two products.
  ExpectMatchesGlm(a * b, ga * gb, 1e-4f);
  const glm::vec4 gv = ga * glm::vec4(0.5f, -1, 2, 1);
  EXPECT_EQ(a * NewVec4f(0.5f, -1, 2, 1), NewVec4f(gv.x, gv.y, gv.z, gv.w));
}

TEST(Matrix, TransformsAgreeWithGlm) {
  const glm::mat4 id(1.0f);
  ExpectMatchesGlm(Translate(1, 2, 3), glm::translate(id, glm::vec3(1, 2, 3)));
  ExpectMatchesGlm(Translate(NewVec3f(-1, 0.5f, 9)), glm::translate(id, glm::vec3(-1, 0.5f, 9)));
  ExpectMatchesGlm(Scale(2, 3, 4), glm::scale(id, glm::vec3(2, 3, 4)));
  // The oblique axis is normalized, because Rotate uses its axis as passed.
  const Vec3f axes[] = {X, Y, Z, Normalized(NewVec3f(1, -2, 0.5f))};
  for (const Vec3f& axis : axes) {
    for (float angle : {0.3f, -1.2f, 3.0f}) {
      SCOPED_TRACE(toString(axis) + " " + std::to_string(angle));
      ExpectMatchesGlm(Rotate(angle, axis), glm::rotate(id, angle, glm::vec3(axis.x(), axis.y(), axis.z())), 1e-6f);
    }
  }
  EXPECT_EQ(Position(Translate(1, 2, 3)), NewVec3f(1, 2, 3));
  EXPECT_EQ(Scaling(Scale(2, 3, 4)), NewVec3f(2, 3, 4));
}

TEST(Matrix, RotateUsesTheAxisAsPassed) {
  const float angle = 0.5f;
  // With axis (0, 0, 2), element (0, 1) is xy(1 - cos) - z sin = -2 sin, and (2, 2) is cos + z²(1
  // - cos) = 4 - 3 cos.
  const Mat4 m = Rotate(angle, NewVec3f(0, 0, 2));
  EXPECT_FLOAT_EQ(m(0, 1), -2 * std::sin(angle));
  EXPECT_FLOAT_EQ(m(2, 2), 4 - 3 * std::cos(angle));
  const Vec3f turned = Rotate(0.5f, Z) * X;
  EXPECT_FLOAT_EQ(turned.x(), std::cos(0.5f));
  EXPECT_FLOAT_EQ(turned.y(), std::sin(0.5f));  // counter-clockwise: x turns towards y
}

TEST(Matrix, ProjectionsAgreeWithGlm) {
  const struct {
    float l, r, b, t, n, f;
  } cases[] = {{-1, 1, -1, 1, 0, 1}, {0, 800, 600, 0, -1, 1}, {-3, 5, -2, 7, 2, 10}, {0, 1, 1, 0, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.l) + " " + std::to_string(c.r));
    // Depth onto 0 to 1 without flipping z: GLM's left-handed zero-to-one form.
    ExpectMatchesGlm(Ortho(c.l, c.r, c.b, c.t, c.n, c.f), glm::orthoLH_ZO(c.l, c.r, c.b, c.t, c.n, c.f), 1e-6f);
  }
  const Mat4 depth = Ortho(-1, 1, -1, 1, 2, 10);
  // The near plane at 2 maps to depth 0, and the far plane at 10 maps to 1.
  EXPECT_EQ((depth * NewVec3f(0, 0, 2)).z(), 0.0f);
  EXPECT_EQ((depth * NewVec3f(0, 0, 10)).z(), 1.0f);
  // With l equal to r, the term 2 / (r - l) divides by zero and gives infinity.
  const Mat4 inf = Ortho(1, 1, 0, 1, 0, 1);
  EXPECT_TRUE(std::isinf(inf[0]));
}

TEST(Matrix, OrthoWindowAspect) {
  // For aspect 2, x is halved; for aspect 0.5, y is halved. Depth 0.5 stays the same because near
  // 0 and far 1 map z onto itself.
  EXPECT_EQ(OrthoWindowAspect(2) * NewVec3f(2, 1, 0.5f), NewVec3f(1, 1, 0.5f));
  EXPECT_EQ(OrthoWindowAspect(0.5f) * NewVec3f(1, 2, 0.5f), NewVec3f(1, 1, 0.5f));
  // Ortho writes -(r + l) / (r - l) even when it is -0: equal to the identity, and the text shows it.
  EXPECT_EQ(OrthoWindowAspect(1), Unit4);
  const Mat4 wide = OrthoWindowAspect(16.0f / 9.0f);
  // A wide aspect equals an orthographic projection with x running from -aspect to aspect.
  ExpectMatchesGlm(wide, glm::orthoLH_ZO(-16.0f / 9.0f, 16.0f / 9.0f, -1.0f, 1.0f, 0.0f, 1.0f), 1e-6f);
  // A NaN aspect takes the wide branch: y keeps -1 to 1, x becomes NaN.
  const Mat4 nan = OrthoWindowAspect(NAN);
  EXPECT_TRUE(std::isnan(nan[0]) && std::isnan(nan[3]));
  // Row 1 is the identity's row, so only x is affected by the NaN.
  EXPECT_EQ(Row(nan, 1), NewVec4f(0, 1, 0, 0));
}

TEST(Matrix, Text) {
  EXPECT_EQ(toString(Mat2{{1, -2.5f, 10, 0}}), "   1.0000  -2.5000\n  10.0000   0.0000\n");
  // The last column shows -0.0000 because -(r + l) / (r - l) with r + l = 0 is negative zero.
  EXPECT_EQ(toString(Ortho(-1, 1, -1, 1, 0, 1)),
            "   1.0000   0.0000   0.0000  -0.0000\n"
            "   0.0000   1.0000   0.0000  -0.0000\n"
            "   0.0000   0.0000   1.0000  -0.0000\n"
            "   0.0000   0.0000   0.0000   1.0000\n");
  // 123.45678 rounds to 123.4568 at four decimals.
  EXPECT_EQ(toString(Mat23F64{{1, 2, 3, 4, 5, 123.45678}}), "    1.0000    2.0000    3.0000\n    4.0000    5.0000  123.4568\n");
  EXPECT_EQ(toString(Mat32{}), "  0.0000  0.0000\n  0.0000  0.0000\n  0.0000  0.0000\n");
}

}  // namespace
}  // namespace vondrel
