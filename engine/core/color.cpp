// Hexadecimal colour texts and the sRGB transfer function.
#include "core/color.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/errors.hpp"

namespace vondrel {

// Builds the value one hex digit at a time; for example "0x1_F" skips "0x", reads 1, skips "_",
// then reads F, giving 0x1F = 31.
uint8_t ParseHexLenient(std::string_view text) {
  size_t i = 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    i = 2;
  } else if (!text.empty() && text[0] == '#') {
    i = 1;
  }
  unsigned value = 0;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '_') continue;
    unsigned digit;
    if (ch >= '0' && ch <= '9') {
      digit = static_cast<unsigned>(ch - '0');
    } else if (ch >= 'a' && ch <= 'f') {
      digit = static_cast<unsigned>(ch - 'a' + 10);
    } else if (ch >= 'A' && ch <= 'F') {
      digit = static_cast<unsigned>(ch - 'A' + 10);
    } else {
      // Reading stops here, so "g5" gives 0 and "5g" gives 5.
      break;
    }
    value = (value << 4) | digit;
  }
  // Two digits never exceed a byte; a longer text keeps its low byte.
  return static_cast<uint8_t>(value);
}

Vec4f ToRGBA(std::string_view value) {
  Assert(!value.empty(), {"color", 20, 3}, "value != \"\"");
  std::string_view digits = value;
  if (digits.front() == '#') digits.remove_prefix(1);
  const size_t n = digits.size();
  Assert(n == 3 || n == 6 || n == 4 || n == 8, {"color", 25, 3},
         "hex.len == 3 or hex.len == 6 or hex.len == 4 or hex.len == 8");

  std::string hex(digits);
  // The steps run in this order so that three digits also reach the doubling below: "abc" becomes
  // "abcf", then "aabbccff".
  if (hex.size() == 3) hex += 'f';
  if (hex.size() == 4) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2], hex[3], hex[3]};
  if (hex.size() == 6) hex += "ff";
  Assert(hex.size() == 8, {"color", 32, 3}, "hex.len == 8");

  const std::string_view h = hex;
  Vec4f rgba;
  // Pair i starts at character 2i and is scaled by 255, so "80" gives 128 / 255, about 0.502.
  for (int i = 0; i < 4; ++i) rgba.data[i] = static_cast<float>(ParseHexLenient(h.substr(2 * i, 2))) / 255.0f;
  return rgba;
}

double Srgb2linear(double value) {
  // Below 0.04045 the curve is linear. Above it, 0.5 gives ((0.5 + 0.055) / 1.055)^2.4, about
  // 0.214.
  const double linear = value < 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  return std::clamp(linear, 0.0, 1.0);
}

uint8_t Srgb2linear(uint8_t value) {
  // For example, 128 maps to 0.502, then to about 0.2159 linear, and 0.2159 × 255 = 55.04 rounds
  // to 55.
  return static_cast<uint8_t>(std::round(Srgb2linear(static_cast<double>(value) / 255.0) * 255.0));
}

}  // namespace vondrel
