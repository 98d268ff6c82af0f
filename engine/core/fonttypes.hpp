// A rasterised font at one pixel size: per-glyph atlas corners and metrics, the grey glyph atlas, the
// kerning of the pairs of its glyph set and the line metrics; and the two font-atlas samplers.
//
// Types, constants and the kerning lookup: the font reader fills a Font, the screen text reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/imagetypes.hpp"
#include "core/unicode.hpp"
#include "core/vector.hpp"

namespace vondrel {

inline constexpr Sampler FONTSAMPLER_HARD = {0, 0, 2, 2};  // nearest, clamped to the edge; unused
inline constexpr Sampler FONTSAMPLER_SOFT = {1, 1, 2, 2};  // linear, clamped to the edge: every atlas

struct GlyphInfo {
  // Atlas texture coordinates, half a texel inside the glyph's rectangle: left-bottom, left-top,
  // right-top, right-bottom (top is the smaller image row).
  std::array<Vec2f, 4> uvs = {};
  Vec2f dimension = {};    // bitmap width and height (pixels); 1 by 1 for a glyph without ink
  float topOffset = 0;     // baseline down to the bitmap's top row (pixels), negative above it
  float leftOffset = 0;    // left side bearing (pixels)
  float advance = 0;       // horizontal advance (pixels)
};

using RunePair = std::pair<Rune, Rune>;

struct RunePairHash {
  size_t operator()(const RunePair& p) const noexcept {
    return std::hash<uint64_t>{}(uint64_t{p.first} << 32 | p.second);
  }
};

// A plain value: copies copy the tables and share the atlas image.
struct Font {
  std::string name;
  std::unordered_map<Rune, GlyphInfo> glyphs;  // every code point of the glyph set
  Texture fontAtlas;                           // grey, "<name>_texture", FONTSAMPLER_SOFT
  // (first, second) → pixels to add when second follows first, for the pairs of the set that the font
  // kerns: read through kerningOf, which gives 0 for any other pair.
  std::unordered_map<RunePair, float, RunePairHash> kerning;
  float fontscale = 0;    // font units → pixels
  float lineHeight = 0;   // ascent − descent (pixels)
  float lineAdvance = 0;  // ascent − descent + line gap: baseline to baseline (pixels)
  float capHeight = 0;    // bitmap height of the set's last upper-case letter; 0 without one
  float xHeight = 0;      // bitmap height of "x"; 0 without it
};

// The pixels to add when second follows first: 0 for a pair the table lacks, of the glyph set or not
// (text measuring adds the kerning before a trailing blank that the set may lack).
inline float kerningOf(const Font& font, Rune first, Rune second) {
  const auto it = font.kerning.find({first, second});
  return it == font.kerning.end() ? 0.0f : it->second;
}

}  // namespace vondrel
