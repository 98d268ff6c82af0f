// Colours: hexadecimal colour texts to Vec4f (r, g, b, a in 0 to 1) and the sRGB-to-linear transfer
// function for single channels. Colours themselves are plain Vec4f values; nothing here converts back
// to sRGB or to text.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/vector.hpp"

namespace vondrel {

// "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa", the "#" optional, digits of either case; a missing alpha
// is opaque. An empty text or one of another length fails an assertion. Characters that are not hex
// digits do not fail: each byte is read leniently (see ParseHexLenient).
Vec4f ToRGBA(std::string_view value);

// The lenient hexadecimal reading of one byte pair: "_" is skipped, a leading "#", "0x" or "0X" is
// skipped, reading stops at the first other character; no digit read gives 0.
uint8_t ParseHexLenient(std::string_view text);

// One sRGB-encoded channel (0 to 1) to linear, clamped to 0 to 1.
double Srgb2linear(double value);
// The same for an 8-bit channel, rounded to the nearest byte (halves away from zero).
uint8_t Srgb2linear(uint8_t value);

}  // namespace vondrel
