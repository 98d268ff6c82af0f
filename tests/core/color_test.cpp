/*
 * Checks the hex colour parser ToRGBA and the sRGB-to-linear conversion Srgb2linear against fixed
 * tables. Parsed colours are compared exactly with floats built by Bytes, and a bad length must
 * raise an AssertionDefect that quotes the failing condition.
 */
#include "core/color.hpp"

#include <gtest/gtest.h>

#include "support/expect_error.hpp"

#include "core/errors.hpp"

namespace vondrel {
namespace {

using test::ExpectError;

// Scales byte channels to 0..1 by dividing by 255, so Bytes(255, 128, 0, 255) gives (1, 128/255,
// 0, 1), the same floats ToRGBA must produce.
Vec4f Bytes(int r, int g, int b, int a) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
          static_cast<float>(a) / 255.0f};
}

// Short forms double each digit: "#123" reads as 11, 22, 33 with alpha ff, and "#e008" as ee, 00,
// 00, 88.
TEST(Color, ToRGBAWidensEveryLength) {
  const struct {
    const char* text;
    Vec4f rgba;
  } cases[] = {
      {"#fff", {1, 1, 1, 1}},
      {"fff", {1, 1, 1, 1}},
      {"#ffff", {1, 1, 1, 1}},
      {"#ffffff", {1, 1, 1, 1}},
      {"#FFFFFFFF", {1, 1, 1, 1}},
      {"#e008", Bytes(0xee, 0, 0, 0x88)},
      {"#123", Bytes(0x11, 0x22, 0x33, 0xff)},
      {"#ff8000", Bytes(255, 128, 0, 255)},
      {"0a0B0c80", Bytes(0x0a, 0x0b, 0x0c, 0x80)},
      // Lenient byte reading: no digit gives 0, reading stops at the first non-digit, "_" is skipped,
      // and a pair that starts with "0x" or "#" loses that prefix.
      {"zz0000", Bytes(0, 0, 0, 255)},
      {"1z0000", Bytes(1, 0, 0, 255)},
      {"_f0x#a", Bytes(0x0f, 0, 0x0a, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToRGBA(c.text), c.rgba);
  }
  // Compared exactly, so green must be 128 divided by 255 with no other rounding.
  EXPECT_EQ(ToRGBA("#ff8000").y(), 128.0f / 255.0f);
}

TEST(Color, ToRGBARejectsEmptyAndOddLengths) {
  const std::string lengthMessage =
      "color(25, 3) `hex.len == 3 or hex.len == 6 or hex.len == 4 or hex.len == 8` ";
  const struct {
    const char* text;
    std::string message;
  } cases[] = {
      {"", "color(20, 3) `value != \"\"` "},
      {"#", lengthMessage},
      {"#12345", lengthMessage},
      {"1234567", lengthMessage},
      {"#123456789", lengthMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ExpectError([&] { ToRGBA(c.text); }, "AssertionDefect", c.message);
  }
}

TEST(Color, Srgb2linear) {
  EXPECT_EQ(Srgb2linear(0.04), 0.04 / 12.92);
  EXPECT_EQ(Srgb2linear(1.0), 1.0);
  EXPECT_EQ(Srgb2linear(0.0), 0.0);
  EXPECT_NEAR(Srgb2linear(0.5), 0.214, 5e-4);
  // Inputs outside 0..1 are clamped to the ends.
  EXPECT_EQ(Srgb2linear(-0.5), 0.0);
  EXPECT_EQ(Srgb2linear(2.0), 1.0);

  const struct {
    uint8_t in, out;
  } bytes[] = {{0, 0}, {128, 55}, {255, 255}, {10, 1}, {200, 147}};
  // The byte overload rounds to nearest: 10 is about 0.039, and 0.039 / 12.92 × 255 is about 0.77,
  // which must come out as 1, not 0.
  for (const auto& b : bytes) EXPECT_EQ(Srgb2linear(b.in), b.out) << int(b.in);
}

}  // namespace
}  // namespace vondrel
