// Embeds the test font with the assembler's .incbin (the build passes the file's absolute path), and
// builds the small fonts.
#include "resources/font_fixture.hpp"

#include <utility>

#ifndef VONDREL_TEST_FONT
#error "VONDREL_TEST_FONT must name the test font file"
#endif

#ifdef _WIN32
#define VONDREL_RODATA ".section .rdata,\"dr\"\n"
#else
#define VONDREL_RODATA ".section .rodata\n"
#endif

// The incbin places the font file's bytes between two labels, and the closing .text switches back
// so that the code compiled after this block is not put in the read-only section; .balign 16
// aligns the first byte.
asm(VONDREL_RODATA
    ".balign 16\n"
    "vondrel_test_font_begin:\n"
    ".incbin \"" VONDREL_TEST_FONT "\"\n"
    "vondrel_test_font_end:\n"
    ".text\n");

// Declared extern "C" so the names are not mangled and refer to the labels in the assembler block
// above.
extern "C" const uint8_t vondrel_test_font_begin[];
extern "C" const uint8_t vondrel_test_font_end[];

namespace vondrel::test {

// The labels bracket exactly the embedded file, so its size is the end label minus the start
// label.
std::span<const uint8_t> TestFontBytes() {
  return {vondrel_test_font_begin, static_cast<size_t>(vondrel_test_font_end - vondrel_test_font_begin)};
}

}  // namespace vondrel::test

namespace vondrel::test {

namespace {

// Writes big-endian, keeping only the low 16 bits: 0x1234 appends 0x12 then 0x34; put32 writes the
// high half first.
void put16(std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void put32(std::vector<uint8_t>& out, uint32_t v) { put16(out, v >> 16), put16(out, v & 0xFFFF); }

}  // namespace

// Writes numberOfContours 1, the box, the contour's last point index and an instruction length of
// 0, then the flags and the coordinates.
std::vector<uint8_t> SimpleGlyph(const std::vector<Point>& contour, Box box) {
  std::vector<uint8_t> glyph;
  for (int v : {1, int(box.xMin), int(box.yMin), int(box.xMax), int(box.yMax), int(contour.size()) - 1, 0})
    put16(glyph, uint16_t(v));
  glyph.insert(glyph.end(), contour.size(), 1);  // on the curve, two-byte coordinates
  int16_t last = 0;
  // Coordinates are stored as deltas: std::exchange returns the previous x and records p.x, so x
  // values 0, 4, 8 are written as 0, 4, 4.
  for (const Point& p : contour) put16(glyph, uint16_t(p.x - std::exchange(last, p.x)));
  // The y deltas start again from 0, separately from the x deltas.
  last = 0;
  for (const Point& p : contour) put16(glyph, uint16_t(p.y - std::exchange(last, p.y)));
  return glyph;
}

// A numberOfContours of -1 marks a composite glyph. The ARG_1_AND_2_ARE_WORDS flag stays clear, so
// each offset takes one byte. MORE_COMPONENTS is set on every component but the last, so a count
// of 3 gives flags 0x22, 0x22 and 0x02.
std::vector<uint8_t> CompositeGlyph(uint16_t component, int count, Box box) {
  constexpr uint16_t XY_VALUES = 2, MORE_COMPONENTS = 1 << 5;
  std::vector<uint8_t> glyph;
  for (int v : {-1, int(box.xMin), int(box.yMin), int(box.xMax), int(box.yMax)}) put16(glyph, uint16_t(v));
  for (int i = 0; i < count; ++i) {
    put16(glyph, XY_VALUES | (i + 1 < count ? MORE_COMPONENTS : 0));
    put16(glyph, component);
    glyph.insert(glyph.end(), {0, 0});  // byte offsets
  }
  return glyph;
}

namespace {

// The font of the given glyphs with the given cmap subtable (for Unicode's full range).
std::vector<uint8_t> fontWithCharMap(const std::vector<std::vector<uint8_t>>& glyphs,
                                     const std::vector<uint8_t>& subtable, std::span<const uint8_t> gpos) {
  // Glyph 0 is counted as well, so two records give 3 glyphs.
  const uint32_t numGlyphs = uint32_t(glyphs.size()) + 1;
  std::vector<uint8_t> glyf;
  std::vector<uint8_t> loca;
  // This is the long loca format, one end offset per glyph. Glyph 0 spans 0 to 0, and an empty
  // record repeats the previous offset, which means the glyph has no outline.
  put32(loca, 0), put32(loca, 0);  // glyph 0: empty
  for (const std::vector<uint8_t>& glyph : glyphs) {
    glyf.insert(glyf.end(), glyph.begin(), glyph.end());
    // Pads each record to an even length, so that 13 bytes become 14.
    glyf.resize((glyf.size() + 1) / 2 * 2, 0);
    put32(loca, uint32_t(glyf.size()));
  }
  std::vector<uint8_t> head(54, 0), hhea(36, 0), maxp, hmtx, cmap;
  head[1] = 1;                                        // version 1.0
  head[12] = 0x5F, head[13] = 0x0F, head[14] = 0x3C;  // the magic number, 0x5F0F3CF5
  head[15] = 0xF5;
  head[18] = 4000 >> 8, head[19] = 4000 & 0xFF;  // units per em
  // indexToLocFormat is set to 1 to match the 32-bit offsets that loca is given above.
  head[51] = 1;                                  // long offsets in "loca"
  hhea[1] = 1;                                   // version 1.0
  hhea[4] = 4000 >> 8, hhea[5] = 4000 & 0xFF;    // ascent; descent and line gap 0
  // every glyph with a long horizontal metric
  hhea[34] = uint8_t(numGlyphs >> 8), hhea[35] = uint8_t(numGlyphs);
  // Version 0.5 of maxp, which holds only numGlyphs, six bytes in all.
  put32(maxp, 0x00005000), put16(maxp, numGlyphs);
  for (uint32_t i = 0; i < numGlyphs; ++i) put16(hmtx, 1000), put16(hmtx, 0);
  // Version 0 with one encoding record, platform 3 and encoding 10, at offset 12: the 4-byte
  // header plus the 8-byte record, so the subtable follows directly.
  put16(cmap, 0), put16(cmap, 1), put16(cmap, 3), put16(cmap, 10), put32(cmap, 12);  // Unicode, full range
  cmap.insert(cmap.end(), subtable.begin(), subtable.end());

  const std::vector<uint8_t> gposTable(gpos.begin(), gpos.end());
  // The tables are listed in ascending tag order. "GPOS" goes first because uppercase letters sort
  // before lowercase ones.
  std::vector<std::pair<const char*, const std::vector<uint8_t>*>> tables = {
      {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
      {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}};
  if (!gpos.empty()) tables.insert(tables.begin(), {"GPOS", &gposTable});
  std::vector<uint8_t> font;
  put32(font, 0x00010000), put16(font, uint32_t(tables.size())), put16(font, 64), put16(font, 2), put16(font, 48);
  // Table data starts after the 12-byte header and 16 bytes per directory record; seven tables put
  // it at 124.
  uint32_t offset = 12 + 16 * uint32_t(tables.size());
  for (const auto& [tag, table] : tables) {
    font.insert(font.end(), tag, tag + 4);
    // Each table's checksum is written as 0.
    put32(font, 0), put32(font, offset), put32(font, uint32_t(table->size()));
    // Each offset is rounded up to a multiple of 4, matching the padding added below, so a 54-byte
    // head takes 56 bytes.
    offset += uint32_t(table->size() + 3) / 4 * 4;
  }
  for (const auto& [tag, table] : tables) {
    font.insert(font.end(), table->begin(), table->end());
    font.resize((font.size() + 3) / 4 * 4, 0);
  }
  return font;
}

// A cmap subtable of format 12 (glyphs counting up through each group) or 13 (one glyph per group).
std::vector<uint8_t> groupsSubtable(uint16_t format, std::span<const CodePointGroup> groups) {
  std::vector<uint8_t> subtable;
  // The header holds the format, a reserved 0, the length (16 bytes plus 12 per group, so one
  // group gives 28), language 0 and the group count.
  put16(subtable, format), put16(subtable, 0), put32(subtable, 16 + 12 * uint32_t(groups.size()));
  put32(subtable, 0), put32(subtable, uint32_t(groups.size()));
  for (const CodePointGroup& g : groups) put32(subtable, g.first), put32(subtable, g.last), put32(subtable, g.glyph);
  return subtable;
}

}  // namespace

std::vector<uint8_t> TrueTypeFont(const std::vector<std::vector<uint8_t>>& glyphs, CharMap map,
                                  std::span<const uint8_t> gpos) {
  if (map == CharMap::EveryCodePointToGlyph1) {
    const CodePointGroup every{0, 0x10FFFF, 1};
    return fontWithCharMap(glyphs, groupsSubtable(13, {&every, 1}), gpos);
  }
  // Format 12 counts the glyph up through the range, so three glyphs map "A", "B" and "C" to
  // glyphs 1, 2 and 3.
  const CodePointGroup fromA{U'A', char32_t(U'A' + glyphs.size() - 1), 1};
  return fontWithCharMap(glyphs, groupsSubtable(12, {&fromA, 1}), gpos);
}

std::vector<uint8_t> TrueTypeFont(const std::vector<std::vector<uint8_t>>& glyphs,
                                  std::span<const CodePointGroup> groups, std::span<const uint8_t> gpos) {
  return fontWithCharMap(glyphs, groupsSubtable(13, groups), gpos);
}

}  // namespace vondrel::test
