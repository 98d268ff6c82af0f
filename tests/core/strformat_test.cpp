/*
 * Tests how numbers become text. FormatFloat gives up to sixteen significant digits, keeps ".0" on
 * integral values and switches to exponent form at 1e16 and 1e-5. FormatFixed prints a set count
 * of decimals, and FormatSignificant a set count of significant digits that keeps the point. Str
 * joins texts, integers, floats, chars and bools.
 */
#include "core/strformat.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vondrel {
namespace {

TEST(FloatText, SixteenDigitsWithPointZero) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2.0, "2.0"},
      {static_cast<double>(0.1f), "0.1000000014901161"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {-0.0, "-0.0"},
      {0.5, "0.5"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e-5, "1e-05"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  // The widened 0.1f shows the float's rounding error within sixteen digits, and -0.0 keeps its
  // sign.
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.value), c.text) << c.text;
}

TEST(FloatText, FixedDecimals) {
  EXPECT_EQ(FormatFixed(0.123456, 5), "0.12346");
  EXPECT_EQ(FormatFixed(-2.5, 4), "-2.5000");
  EXPECT_EQ(FormatFixed(-0.0, 4), "-0.0000");
  // The double nearest 18446744073709551615 is 2^64 exactly, so the integer part ends in ...616.
  EXPECT_EQ(FormatFixed(18446744073709551615.0, 5), "18446744073709551616.00000");
  // 2.5 with no decimals gives 2, the halfway case rounding to even.
  EXPECT_EQ(FormatFixed(2.5, 0), "2");
}

TEST(FloatText, AlternateFormSignificantDigits) {
  const struct {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {16.67, 2, "17."},  {1.0, 2, "1.0"},     {0.5, 2, "0.50"},  {100.0, 2, "1.0e+02"},
      {99.5, 2, "1.0e+02"}, {0.0001234, 2, "0.00012"}, {0.00001234, 2, "1.2e-05"}, {0.0, 2, "0.0"},
      {5.0, 1, "5."},     {1234.5, 6, "1234.50"}, {-3.14159, 3, "-3.14"},
  };
  // 16.67 at two digits is "17." with the point kept; 99.5 rounds up to 100, which needs exponent
  // form to show only two digits.
  for (const auto& c : cases) EXPECT_EQ(FormatSignificant(c.value, c.digits), c.text) << c.text;
}

TEST(Str, ConcatenatesTextsNumbersAndFloats) {
  EXPECT_EQ(Str("Resource ", std::string("a/b"), " not found"), "Resource a/b not found");
  EXPECT_EQ(Str("n=", 42, " u=", 7u, " f=", 2.0, " c=", 'x', " b=", true), "n=42 u=7 f=2.0 c=x b=true");
  // The minimum is written as -max - 1 because the literal 9223372036854775808 does not fit
  // int64_t.
  EXPECT_EQ(Str(int64_t{-9223372036854775807LL - 1}), "-9223372036854775808");
}

}  // namespace
}  // namespace vondrel
