// The test font (tests/fixtures/DejaVuSerifCondensed.ttf), built into the test binary so that native
// and Wine runs read the same bytes without looking for files; and small TrueType fonts made in the
// test, whose glyphs and kerning cost the library much work for their bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vondrel::test {

std::span<const uint8_t> TestFontBytes();

struct Point {
  int16_t x, y;
};
struct Box {
  int16_t xMin, yMin, xMax, yMax;
};

// A simple glyph's "glyf" record: one contour of on-curve points.
std::vector<uint8_t> SimpleGlyph(const std::vector<Point>& contour, Box box);
// A composite glyph's "glyf" record: `count` components, each the glyph `component` in place.
std::vector<uint8_t> CompositeGlyph(uint16_t component, int count, Box box);

// Which glyph a code point maps to (cmap format 13 or 12).
enum class CharMap : uint8_t {
  EveryCodePointToGlyph1,
  InOrderFromA,  // "A" to glyph 1, "B" to glyph 2 and so on, for as many glyphs as there are
};

// A TrueType font whose glyph 0 (the missing-glyph shape) is empty and whose glyphs 1, 2, ... have
// the given "glyf" records (an empty record: no outline), with a GPOS table when one is given. Its
// ascent is 4000 units and its descent 0, so at a line height of 4000 pixels a unit is a pixel;
// every advance is 1000 units.
std::vector<uint8_t> TrueTypeFont(const std::vector<std::vector<uint8_t>>& glyphs, CharMap map,
                                  std::span<const uint8_t> gpos = {});

// Code points first to last, all mapped to one glyph.
struct CodePointGroup {
  char32_t first, last;
  uint16_t glyph;
};
// The same with a cmap of these groups (format 13); other code points have no glyph.
std::vector<uint8_t> TrueTypeFont(const std::vector<std::vector<uint8_t>>& glyphs,
                                  std::span<const CodePointGroup> groups, std::span<const uint8_t> gpos = {});

}  // namespace vondrel::test
