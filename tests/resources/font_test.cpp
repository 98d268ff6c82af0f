#include "resources/font.hpp"

#include <gtest/gtest.h>
#include <stb/stb_truetype.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "algorithms.hpp"
#include "core/log.hpp"
#include "resources/font_fixture.hpp"
#include "support/allocation_meter.hpp"
#include "support/expect_error.hpp"
#include "support/log_capture.hpp"

namespace vondrel {
namespace {

using test::ExpectError;
using test::Measure;
using test::Measured;
using test::Point;
using test::TestFontBytes;

// The library's own figures for the test font, for comparison.
struct Reference {
  stbtt_fontinfo info;
  float scale;
  int ascent = 0, descent = 0, lineGap = 0;

  explicit Reference(float lineHeight) {
    EXPECT_TRUE(stbtt_InitFont(&info, TestFontBytes().data(), 0));
    scale = stbtt_ScaleForPixelHeight(&info, lineHeight);
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
  }

  // The glyph bitmap as the packer receives it: 1 by 1 blank for a glyph without ink.
  Image<GrayPixel> bitmap(Rune rune, int* top = nullptr) {
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* pixels = stbtt_GetCodepointBitmap(&info, scale, scale, static_cast<int>(rune), &w, &h, &xoff, &yoff);
    if (top) *top = yoff;
    Image<GrayPixel> image = w > 0 && h > 0
                                 ? NewImage<GrayPixel>(w, h, std::span<const GrayPixel>(pixels, size_t(w) * size_t(h)))
                                 : NewImage<GrayPixel>(1, 1);
    stbtt_FreeBitmap(pixels, nullptr);
    return image;
  }
  int bitmapHeight(Rune rune) {
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(&info, static_cast<int>(rune), scale, scale, &x0, &y0, &x1, &y1);
    return y1 - y0;
  }
};

Font readTestFont(std::u32string_view glyphSet, float lineHeight = 100, const std::string& name = "Serif") {
  Stream stream = Stream::View(TestFontBytes());
  return ReadTrueType(stream, name, glyphSet, lineHeight);
}

// Offset of a table of the font (0 when it lacks it), read from the sfnt table directory.
size_t tableOffset(std::span<const uint8_t> font, std::string_view tag) {
  const int numTables = font[4] << 8 | font[5];
  for (int t = 0; t < numTables; ++t) {
    const uint8_t* rec = font.data() + 12 + 16 * t;
    if (std::string_view(reinterpret_cast<const char*>(rec), 4) == tag)
      return size_t(rec[8]) << 24 | size_t(rec[9]) << 16 | size_t(rec[10]) << 8 | rec[11];
  }
  return 0;
}

Vec2f uv(double u, double v, double side) { return {static_cast<float>(u / side), static_cast<float>(v / side)}; }

TEST(ReadTrueType, GlyphsAndAtlasMatchTheLibrary) {
  // Letters, digits, a blank, a repeated letter and punctuation: at 100 pixels the atlas grows twice.
  const std::u32string set = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 A.,!?";
  Font font = readTestFont(set);
  Reference ref(100);

  EXPECT_EQ(font.name, "Serif");
  EXPECT_EQ(font.fontscale, ref.scale);
  EXPECT_FLOAT_EQ(font.lineHeight, 100);
  EXPECT_EQ(font.lineAdvance, static_cast<float>(ref.ascent - ref.descent + ref.lineGap) * ref.scale);
  EXPECT_EQ(font.capHeight, ref.bitmapHeight(U'Z'));  // the last upper-case letter of the set
  EXPECT_EQ(font.xHeight, ref.bitmapHeight(U'x'));

  // The packer on the library's own bitmaps gives the expected places and atlas.
  std::vector<Image<GrayPixel>> bitmaps;
  std::vector<int> tops;
  for (Rune r : set) {
    int top = 0;
    bitmaps.push_back(ref.bitmap(r, &top));
    tops.push_back(top);
  }
  PackResult packed = Pack(bitmaps);
  const Texture& atlas = font.fontAtlas;
  EXPECT_EQ(atlas.name, "Serif_texture");
  EXPECT_TRUE(atlas.isGrayscale());
  EXPECT_EQ(atlas.sampler, FONTSAMPLER_SOFT);
  ASSERT_EQ(toString(atlas.grayImage()), "512x512");
  ASSERT_EQ(toString(packed.atlas), "512x512");
  EXPECT_TRUE(atlas.grayImage()->imagedata == packed.atlas->imagedata);

  std::map<Rune, size_t> last;  // a repeated code point keeps its later occurrence
  for (size_t i = 0; i < set.size(); ++i) last[set[i]] = i;
  EXPECT_EQ(font.glyphs.size(), last.size());
  const double side = packed.atlas->width;
  for (auto [rune, i] : last) {
    SCOPED_TRACE(testing::Message() << "code point " << uint32_t(rune));
    const GlyphInfo& g = font.glyphs.at(rune);
    const double x = packed.coords[i].x(), y = packed.coords[i].y();
    const double w = bitmaps[i]->width, h = bitmaps[i]->height;
    EXPECT_EQ(g.uvs[0], uv(x + 0.5, y + h - 0.5, side));
    EXPECT_EQ(g.uvs[1], uv(x + 0.5, y + 0.5, side));
    EXPECT_EQ(g.uvs[2], uv(x + w - 0.5, y + 0.5, side));
    EXPECT_EQ(g.uvs[3], uv(x + w - 0.5, y + h - 0.5, side));
    EXPECT_EQ(g.dimension, (Vec2f{float(w), float(h)}));
    EXPECT_EQ(g.topOffset, tops[i]);
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&ref.info, static_cast<int>(rune), &advance, &bearing);
    EXPECT_EQ(g.advance, static_cast<float>(advance) * ref.scale);
    EXPECT_EQ(g.leftOffset, static_cast<float>(bearing) * ref.scale);
  }
  // The two A's have places of their own; the table points at the later one.
  EXPECT_NE(packed.coords[0], packed.coords[set.find(U'A', 1)]);

  // The blank has no ink but a 1 by 1 place of its own, all corners on its texel's centre.
  const GlyphInfo& blank = font.glyphs.at(U' ');
  EXPECT_EQ(blank.dimension, (Vec2f{1, 1}));
  EXPECT_EQ(blank.uvs[0], blank.uvs[1]);
  EXPECT_EQ(blank.uvs[0], blank.uvs[2]);
  EXPECT_EQ(blank.uvs[0], blank.uvs[3]);
  const auto bx = static_cast<uint32_t>(blank.uvs[0].x() * side), by = static_cast<uint32_t>(blank.uvs[0].y() * side);
  EXPECT_EQ(GetPixel(atlas.grayImage(), bx, by), 0);
  EXPECT_GT(blank.advance, 20);
}

TEST(ReadTrueType, KerningOfEveryPair) {
  const std::u32string set = U"AVTo";
  Font font = readTestFont(set);
  Reference ref(100);
  size_t kerned = 0;
  for (Rune a : set) {
    for (Rune b : set) {
      SCOPED_TRACE(testing::Message() << uint32_t(a) << ", " << uint32_t(b));
      const int units = stbtt_GetCodepointKernAdvance(&ref.info, static_cast<int>(a), static_cast<int>(b));
      EXPECT_EQ(kerningOf(font, a, b), static_cast<float>(units) * ref.scale);
      kerned += units != 0;
    }
  }
  // Known pairs of this font (font units -102 and -159), tightened in pixels; order matters.
  EXPECT_NEAR(kerningOf(font, U'A', U'V'), -102 * ref.scale, 1e-4);
  EXPECT_NEAR(kerningOf(font, U'T', U'o'), -159 * ref.scale, 1e-4);
  EXPECT_EQ(kerningOf(font, U'o', U'T'), 0);
  EXPECT_EQ(kerningOf(font, U'A', U'A'), 0);
  // The table holds the kerned pairs alone; a pair outside the set reads 0, though the font kerns it.
  EXPECT_EQ(font.kerning.size(), kerned);
  EXPECT_EQ(kerned, 7u);
  EXPECT_NE(stbtt_GetCodepointKernAdvance(&ref.info, 'A', 'Y'), 0);
  EXPECT_EQ(kerningOf(font, U'A', U'Y'), 0);
}

// GPOS tables for the kerning tests, built from their parts; offsets are 16-bit and relative, as the
// format has them.
using Bytes = std::vector<uint8_t>;
void Put16(Bytes& out, int v) { out.insert(out.end(), {uint8_t(uint16_t(v) >> 8), uint8_t(v)}); }

Bytes CoverageList(const std::vector<uint16_t>& glyphs) {
  Bytes table;
  Put16(table, 1), Put16(table, int(glyphs.size()));
  for (uint16_t g : glyphs) Put16(table, g);
  return table;
}
// Ranges of (first, last, the coverage index of first).
Bytes CoverageRanges(const std::vector<std::array<uint16_t, 3>>& ranges) {
  Bytes table;
  Put16(table, 2), Put16(table, int(ranges.size()));
  for (const auto& r : ranges) Put16(table, r[0]), Put16(table, r[1]), Put16(table, r[2]);
  return table;
}

// Pair adjustments of format 1: a pair set (second glyph, x advance) per covered glyph.
struct Pair {
  uint16_t second;
  int16_t advance;
};
Bytes PairSets(const Bytes& coverage, const std::vector<std::vector<Pair>>& sets, uint16_t valueFormat1 = 4) {
  Bytes table;
  const int header = 10 + 2 * int(sets.size());
  Put16(table, 1), Put16(table, header), Put16(table, valueFormat1), Put16(table, 0), Put16(table, int(sets.size()));
  int offset = header + int(coverage.size());
  for (const std::vector<Pair>& set : sets) Put16(table, offset), offset += 2 + 4 * int(set.size());
  table.insert(table.end(), coverage.begin(), coverage.end());
  for (const std::vector<Pair>& set : sets) {
    Put16(table, int(set.size()));
    for (const Pair& p : set) Put16(table, p.second), Put16(table, p.advance);
  }
  return table;
}

// Pair adjustments of format 2: classes of the first glyph (class definition format 1, from glyph
// 1) and of the second (format 2, ranges of (first, last, class)), and a matrix of x advances.
Bytes PairClasses(const Bytes& coverage, const std::vector<uint16_t>& firstClasses,
                  const std::vector<std::array<uint16_t, 3>>& secondRanges,
                  const std::vector<std::vector<int16_t>>& matrix) {
  Bytes classDef1, classDef2;
  Put16(classDef1, 1), Put16(classDef1, 1), Put16(classDef1, int(firstClasses.size()));
  for (uint16_t c : firstClasses) Put16(classDef1, c);
  Put16(classDef2, 2), Put16(classDef2, int(secondRanges.size()));
  for (const auto& r : secondRanges) Put16(classDef2, r[0]), Put16(classDef2, r[1]), Put16(classDef2, r[2]);
  Bytes table;
  const int header = 16 + 2 * int(matrix.size() * matrix[0].size());
  const int coverageAt = header, classDef1At = coverageAt + int(coverage.size());
  Put16(table, 2), Put16(table, coverageAt), Put16(table, 4), Put16(table, 0);
  Put16(table, classDef1At), Put16(table, classDef1At + int(classDef1.size()));
  Put16(table, int(matrix.size())), Put16(table, int(matrix[0].size()));
  for (const auto& row : matrix)
    for (int16_t v : row) Put16(table, v);
  for (const Bytes* part : {&coverage, static_cast<const Bytes*>(&classDef1), static_cast<const Bytes*>(&classDef2)})
    table.insert(table.end(), part->begin(), part->end());
  return table;
}

// A GPOS table of a single-adjustment lookup (which kerning skips) and a pair-adjustment lookup of the
// given subtables, in the order of `names` (indices into subtables: a small table of many subtables).
Bytes Gpos(const std::vector<Bytes>& subtables, const std::vector<size_t>& names) {
  Bytes lookup;
  Put16(lookup, 2), Put16(lookup, 0), Put16(lookup, int(names.size()));
  std::vector<int> at;
  int offset = 6 + 2 * int(names.size());
  for (const Bytes& subtable : subtables) at.push_back(offset), offset += int(subtable.size());
  EXPECT_LT(offset, 65536);
  for (size_t name : names) Put16(lookup, at[name]);
  for (const Bytes& subtable : subtables) lookup.insert(lookup.end(), subtable.begin(), subtable.end());
  Bytes gpos;
  Put16(gpos, 1), Put16(gpos, 0), Put16(gpos, 0), Put16(gpos, 0), Put16(gpos, 10);  // version 1.0, lookup list
  Put16(gpos, 2), Put16(gpos, 6), Put16(gpos, 12);                                  // two lookups
  Put16(gpos, 1), Put16(gpos, 0), Put16(gpos, 0);                                   // single adjustment, empty
  gpos.insert(gpos.end(), lookup.begin(), lookup.end());
  return gpos;
}
// The same with each subtable named `repeat` times in turn.
Bytes Gpos(const std::vector<Bytes>& subtables, int repeat = 1) {
  std::vector<size_t> names;
  for (int r = 0; r < repeat; ++r)
    for (size_t k = 0; k < subtables.size(); ++k) names.push_back(k);
  return Gpos(subtables, names);
}

// Glyphs without outlines, as many as code points from "A" that map to them.
std::vector<Bytes> EmptyGlyphs(size_t count) { return std::vector<Bytes>(count); }

TEST(ReadTrueType, KerningOfEveryPairIsTheLibrarys) {
  // The test font with "kern" standing alone: its GPOS renamed, so the library reads "kern".
  Bytes kernOnly(TestFontBytes().begin(), TestFontBytes().end());
  for (size_t t = 0; t < size_t(kernOnly[4] << 8 | kernOnly[5]); ++t)
    if (std::memcmp(&kernOnly[12 + 16 * t], "GPOS", 4) == 0) kernOnly[12 + 16 * t + 3] = 'X';
  // Pair sets searched in turn for the second glyph, a lookup past them on a miss, subtables that
  // cover nothing of the set, value formats the library does not take, and classes that end the walk.
  const Bytes sets = Gpos({
      PairSets(CoverageList({1, 2}), {{{2, -10}, {4, -20}}, {{1, -30}}}),
      PairSets(CoverageList({40, 41}), {{{1, -99}}, {{2, -99}}}),
      PairSets(CoverageList({1, 3}), {{{3, -40}, {4, -99}}, {{1, -50}}}),
      PairSets(CoverageList({5}), {{{1, -99}}}, 5),
      PairClasses(CoverageRanges({{1, 4, 0}}), {1, 0, 2, 1}, {{2, 3, 1}, {5, 6, 2}}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}),
      PairSets(CoverageList({6}), {{{1, -60}, {6, -70}}}),
      PairSets(CoverageRanges({{0, 6, 0}}), {}),
  });
  const Bytes synthetic = test::TrueTypeFont(EmptyGlyphs(6), test::CharMap::InOrderFromA, sets);
  // Code points that share a glyph share its kerning: "A" to "C" map to glyph 1, "X" to "Z" to glyph 2,
  // and 1 then 2 kerns. The set repeats "A" and lacks "C".
  const test::CodePointGroup groups[] = {{U'A', U'C', 1}, {U'X', U'Z', 2}};
  const Bytes shared = test::TrueTypeFont(EmptyGlyphs(2), groups, Gpos({PairSets(CoverageList({1}), {{{2, -25}}})}));
  std::u32string gameSet;  // the game's: layout controls, printable ASCII, a few accented letters
  for (char32_t c = 9; c <= 126; ++c)
    if (c <= 13 || c >= 32) gameSet += c;
  gameSet += U"\u00e4\u00fc\u00f6\u00e1";
  struct Case {
    const char* what;
    std::span<const uint8_t> bytes;
    std::u32string set;
    size_t kerned;  // pairs with kerning, so that the comparison is not of zeros alone
  };
  const Case cases[] = {
      {"GPOS classes", TestFontBytes(), gameSet, 197},
      {"kern", kernOnly, gameSet, 197},
      {"GPOS pair sets and classes", synthetic, U"ABCDEFZ", 30},
      {"code points of one glyph", shared, U"AXBYAZ", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Font font;
    test::CaptureLog(LogLevel::lvlWarn, [&] {
      Stream stream = Stream::View(c.bytes);
      font = ReadTrueType(stream, "Kerned", c.set, 100);
    });
    stbtt_fontinfo info;
    ASSERT_TRUE(stbtt_InitFont(&info, c.bytes.data(), 0));
    const std::set<Rune> distinct(c.set.begin(), c.set.end());
    size_t kerned = 0;
    for (Rune a : distinct) {
      for (Rune b : distinct) {
        const int units = stbtt_GetCodepointKernAdvance(&info, static_cast<int>(a), static_cast<int>(b));
        EXPECT_EQ(kerningOf(font, a, b), static_cast<float>(units) * font.fontscale)
            << uint32_t(a) << ", " << uint32_t(b);
        kerned += units != 0;
      }
    }
    EXPECT_EQ(kerned, c.kerned);
    EXPECT_EQ(font.kerning.size(), kerned);  // the kerned pairs alone
  }
}

TEST(ReadTrueType, ALargeGlyphSetHoldsOnlyItsKernedPairs) {
  // The first 3,000 code points of the test font, at 20 pixels: 9,000,000 ordered pairs, of which
  // the library kerns 1,280. Held for every pair, the kerning took 331 MB at the peak.
  Reference ref(20);
  std::u32string set;
  for (char32_t c = 0; set.size() < 3000; ++c)
    if (stbtt_FindGlyphIndex(&ref.info, static_cast<int>(c)) != 0) set += c;
  Font font;
  const Measured m = Measure([&] { font = readTestFont(set, 20, "Large"); });
  ASSERT_EQ(font.glyphs.size(), 3000u);
  EXPECT_EQ(font.kerning.size(), 1280u);
  EXPECT_NEAR(kerningOf(font, U'A', U'V'), -102 * ref.scale, 1e-5);
  EXPECT_EQ(kerningOf(font, U'o', U'T'), 0);
  EXPECT_EQ(kerningOf(font, U'A', U'A'), 0);
  VONDREL_SKIP_WITHOUT_ALLOCATION_METER();
  // Measured natively (Debug -O0): a peak of 2.7 MB, in 6 s of CPU, most of it packing. The limit
  // also sees the reader's own table of every pair's kerning, 36 MB for this set.
  const uint64_t limit = 16 * test::MiB;
  std::printf("3,000 code points read in %.3f s of CPU, peak %.1f MB (limit %.1f MB)\n", m.seconds,
              double(m.peakBytes) / 1e6, double(limit) / 1e6);
  EXPECT_LT(m.peakBytes, limit);
}

TEST(ReadTrueType, CapHeightIsTheLastUpperCaseLetter) {
  Reference ref(100);
  struct Case {
    std::u32string set;
    float capHeight, xHeight;
  };
  const Case cases[] = {
      {U"ZA", float(ref.bitmapHeight(U'A')), 0},
      {U"AZ", float(ref.bitmapHeight(U'Z')), 0},
      {U"Qx", float(ref.bitmapHeight(U'Q')), float(ref.bitmapHeight(U'x'))},
      {U"abc", 0, 0},
  };
  EXPECT_NE(ref.bitmapHeight(U'A'), ref.bitmapHeight(U'Q'));  // so the cases tell the letters apart
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.set));
    Font font = readTestFont(c.set);
    EXPECT_EQ(font.capHeight, c.capHeight);
    EXPECT_EQ(font.xHeight, c.xHeight);
  }
}

TEST(ReadTrueType, LineAdvanceAddsTheLineGap) {
  // The fixture's line gap is 0: give a copy a gap of 200 units in "hhea" (ascent +4, lineGap +8).
  std::vector<uint8_t> bytes(TestFontBytes().begin(), TestFontBytes().end());
  const size_t hhea = tableOffset(bytes, "hhea");
  ASSERT_NE(hhea, 0u);
  bytes[hhea + 8] = 0;
  bytes[hhea + 9] = 200;
  Stream stream = Stream::Own(std::move(bytes));
  Font font = ReadTrueType(stream, "Gap", U"Hx", 50);
  Reference ref(50);
  EXPECT_EQ(ref.lineGap, 0);
  EXPECT_FLOAT_EQ(font.lineHeight, 50);
  EXPECT_EQ(font.lineAdvance, static_cast<float>(ref.ascent - ref.descent + 200) * ref.scale);
  EXPECT_GT(font.lineAdvance, 54);
}

TEST(ReadTrueType, EmptyGlyphSet) {
  Font font = readTestFont(U"", 24, "Empty");
  EXPECT_TRUE(font.glyphs.empty());
  EXPECT_TRUE(font.kerning.empty());
  EXPECT_EQ(font.capHeight, 0);
  EXPECT_EQ(font.xHeight, 0);
  EXPECT_EQ(toString(font.fontAtlas), "Empty_texture 128x128 (gray)");
  EXPECT_EQ(font.fontAtlas.sampler, FONTSAMPLER_SOFT);
  EXPECT_EQ(font.fontAtlas.grayImage()->imagedata, std::vector<GrayPixel>(128 * 128, 0));
  EXPECT_FLOAT_EQ(font.lineHeight, 24);
}

TEST(ReadTrueType, CodePointWithoutGlyphWarnsPerOccurrence) {
  Reference ref(100);
  const Rune missing = 0x1F600, alsoMissing = 0x4E2D;
  ASSERT_EQ(stbtt_FindGlyphIndex(&ref.info, static_cast<int>(missing)), 0);
  ASSERT_EQ(stbtt_FindGlyphIndex(&ref.info, static_cast<int>(alsoMissing)), 0);
  Font font;
  const std::string log = test::CaptureLog(LogLevel::lvlWarn, [&] {
    font = readTestFont(std::u32string{U'a', missing, U'b', alsoMissing, missing});
  });
  EXPECT_EQ(log,
            "WARN Loading font Serif: Codepoint '\xF0\x9F\x98\x80' (128512) has no glyph\n"
            "WARN Loading font Serif: Codepoint '\xE4\xB8\xAD' (20013) has no glyph\n"
            "WARN Loading font Serif: Codepoint '\xF0\x9F\x98\x80' (128512) has no glyph\n");
  // Still in the table, drawn with the missing-glyph shape (glyph 0).
  int x0, y0, x1, y1, advance, bearing;
  stbtt_GetGlyphBitmapBox(&ref.info, 0, ref.scale, ref.scale, &x0, &y0, &x1, &y1);
  stbtt_GetGlyphHMetrics(&ref.info, 0, &advance, &bearing);
  for (Rune r : {missing, alsoMissing}) {
    const GlyphInfo& g = font.glyphs.at(r);
    EXPECT_EQ(g.dimension, (Vec2f{float(x1 - x0), float(y1 - y0)}));
    EXPECT_EQ(g.topOffset, y0);
    EXPECT_EQ(g.advance, static_cast<float>(advance) * ref.scale);
  }
  EXPECT_GT(font.glyphs.at(missing).dimension.y(), 1);
}

TEST(ReadTrueType, RefusedInput) {
  const std::span<const uint8_t> font = TestFontBytes();
  const std::string notAFont = "this is plain text, not a font file at all";
  std::vector<uint8_t> manyTables = {0, 1, 0, 0, 0xFF, 0xFF};  // 65535 tables in 6 bytes
  struct Case {
    const char* what;
    std::span<const uint8_t> bytes;
    std::string_view kind, message;
  };
  const Case cases[] = {
      {"empty", {}, "IndexDefect", "index out of bounds, the container is empty"},
      {"text", {reinterpret_cast<const uint8_t*>(notAFont.data()), notAFont.size()}, "Exception", "Unable to open font Bad"},
      {"header only", font.first(12), "Exception", "Unable to open font Bad"},
      {"cut in the table directory", font.first(100), "Exception", "Unable to open font Bad"},
      {"cut after the directory", font.first(4000), "Exception", "Unable to open font Bad"},
      {"cut inside the outlines", font.first(tableOffset(font, "glyf") + 10), "Exception", "Unable to open font Bad"},
      {"directory past the end", manyTables, "Exception", "Unable to open font Bad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy of its own, so a read past the cut is a read past the buffer.
    Stream stream = Stream::Own(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    ExpectError([&] { ReadTrueType(stream, "Bad", U"A", 20); }, c.kind, c.message);
  }

  // A stream already read to its end holds nothing more.
  Stream used = Stream::View(font);
  used.readRest();
  ExpectError([&] { ReadTrueType(used, "Bad", U"A", 20); }, "IndexDefect", "index out of bounds, the container is empty");
}

// A TrueType font of two glyphs, the missing-glyph shape (empty) and one simple glyph of a single
// contour of on-curve points with the given box, mapped by every code point.
std::vector<uint8_t> OneGlyphFont(const std::vector<Point>& contour, int16_t xMin, int16_t yMin, int16_t xMax,
                                  int16_t yMax) {
  return test::TrueTypeFont({test::SimpleGlyph(contour, {xMin, yMin, xMax, yMax})},
                            test::CharMap::EveryCodePointToGlyph1);
}

// A zig-zag of `points` on-curve points between the bottom and the top of a box `width` wide and
// `height` tall: every edge crosses every row, the rasteriser's most work per edge.
std::vector<Point> ZigZag(int points, int width, int height) {
  std::vector<Point> contour;
  for (int i = 0; i < points; ++i)
    contour.push_back({int16_t(int64_t{i} * width / points), int16_t(i % 2 == 0 ? 0 : height)});
  return contour;
}

std::u32string CodePoints(size_t count) {
  std::u32string set;
  for (size_t i = 0; i < count; ++i) set += char32_t(U'A' + i);
  return set;
}

TEST(ReadTrueType, TheRasterisingWorkIsBoundedBeforeAnyGlyphIsRasterised) {
  const std::string refused = "Unable to open font Zigzag: its glyphs take more than " +
                              std::to_string(MAX_RASTER_WORK) + " steps to rasterise";
  // Thin zig-zags 4000 pixels tall, whose boxes all fit the atlas: rasterised for each of 100 code
  // points, the first took over 20 s and the second 2 s in a release build. The third has few edges,
  // but they run far outside the glyph's box, so the rasteriser clips each of them column by column
  // on every row: 500 × 4000 × 100 steps.
  std::vector<Point> outside;
  for (int i = 0; i < 500; ++i)
    outside.push_back({int16_t(i % 2 == 0 ? -15000 : 15000), int16_t(i % 2 == 0 ? 0 : 4000)});
  struct Case {
    const char* what;
    std::vector<uint8_t> font;
    size_t codePoints;
  };
  const Case cases[] = {
      {"65,535 points, 4000 pixels tall", OneGlyphFont(ZigZag(65535, 4, 4000), 0, 0, 4, 4000), 100},
      {"6,001 points, 4000 pixels tall", OneGlyphFont(ZigZag(6001, 4, 4000), 0, 0, 4, 4000), 100},
      {"500 points outside their box", OneGlyphFont(outside, 0, 0, 100, 4000), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LT(c.font.size(), 1000000u);
    const std::u32string set = CodePoints(c.codePoints);
    const Measured m = Measure([&] {
      Stream stream = Stream::View(c.font);
      ExpectError([&] { ReadTrueType(stream, "Zigzag", set, 4000); }, "Exception", refused);
    });
    // Measured natively (Debug -O0): 0.011 s for the largest, 0.022 s under AddressSanitizer; without
    // the bound, 5.7, 0.78 and 2.7 s natively.
    EXPECT_LT(m.seconds, 0.5);
  }
}

TEST(ReadTrueType, ACompositeIsCountedBeforeItsOutlineIsGathered) {
  // The library gathers a composite by copying all it has so far into a fresh list for each component:
  // thousands of components of one glyph, each within the check's bounds on calls and vertices, took
  // 11 s (4,080 of 255 points) and 2.9 s (1,024 of 1,000) in a release build before the rasterising
  // bound refused what they had built.
  const std::string refused = "Unable to open font Composite: its glyphs take more than " +
                              std::to_string(MAX_RASTER_WORK) + " steps to rasterise";
  struct Case {
    int components, points;
  };
  for (const Case c : {Case{4080, 255}, Case{1024, 1000}}) {
    SCOPED_TRACE(testing::Message() << c.components << " components of " << c.points << " points");
    const Bytes font = test::TrueTypeFont({test::SimpleGlyph(ZigZag(c.points, 100, 100), {0, 0, 100, 100}),
                                           test::CompositeGlyph(1, c.components, {0, 0, 100, 100})},
                                          test::CharMap::InOrderFromA);
    const Measured m = Measure([&] {
      Stream stream = Stream::View(font);
      ExpectError([&] { ReadTrueType(stream, "Composite", U"AB", 4000); }, "Exception", refused);
    });
    // Measured natively (Debug -O0): 0.002 s, under AddressSanitizer 0.005 s; gathered before they
    // were counted, 160 and 0.73 s natively.
    EXPECT_LT(m.seconds, 0.1 * test::SANITIZER_SLOWDOWN);
  }
}

TEST(ReadTrueType, TheKerningWorkIsBoundedOverTheWholeSet) {
  const std::string refused =
      "Unable to open font Kerned: its kerning takes more than " + std::to_string(MAX_KERNING_WORK) + " steps";
  // 4,094 pair-adjustment subtables (one, named again and again), as many as the check takes beside
  // the two lookups: the library walks them all for every pair, 2.4 s for the game's 104 code points
  // in a release build when their coverages of 4,096 glyphs hold none of the set. Walked once per
  // first glyph they are read; for 400 glyphs the walks alone pass the bound. The last of them, in the
  // read case, kerns two pairs, so that the walk must reach it. When they cover every glyph, each
  // pair searches 4,094 pair sets that lack its second glyph.
  std::vector<uint16_t> others;
  std::vector<Pair> otherPairs;
  for (uint16_t g = 1000; g < 1000 + 4096; ++g) others.push_back(g), otherPairs.push_back({g, -1});
  std::vector<std::array<uint16_t, 3>> everyGlyph;  // each at coverage index 0, of the one pair set
  for (uint16_t g = 0; g <= 104; ++g) everyGlyph.push_back({g, g, 0});
  const Bytes uncovering = Gpos({PairSets(CoverageList(others), {})}, 4094);
  std::vector<size_t> lastKerns(4093, 0);
  lastKerns.push_back(1);
  // "A" then "B" by -400 units, "C" then "A" by +200: -10 and +5 pixels at 100 pixels to 4000 units.
  const Bytes uncoveringButTheLast =
      Gpos({PairSets(CoverageList(others), {}), PairSets(CoverageList({1, 3}), {{{2, -400}}, {{1, 200}}})}, lastKerns);
  const Bytes covering = Gpos({PairSets(CoverageRanges(everyGlyph), {otherPairs})}, 4094);
  struct Case {
    const char* what;
    Bytes gpos;
    size_t glyphs;
    bool read;
  };
  const Case cases[] = {
      {"coverages without the set's 104 glyphs but the last", uncoveringButTheLast, 104, true},
      {"coverages without the set's 400 glyphs", uncovering, 400, false},
      {"pair sets without the set's 104 glyphs", covering, 104, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes font = test::TrueTypeFont(EmptyGlyphs(c.glyphs), test::CharMap::InOrderFromA, c.gpos);
    EXPECT_LT(font.size(), 30000u);
    const std::u32string set = CodePoints(c.glyphs);
    Font read;
    const Measured m = Measure([&] {
      Stream stream = Stream::View(font);
      if (c.read)
        read = ReadTrueType(stream, "Kerned", set, 100);
      else
        ExpectError([&] { ReadTrueType(stream, "Kerned", set, 100); }, "Exception", refused);
    });
    // Measured natively (Debug -O0): 0.08 to 0.13 s for the read one (0.17 s under AddressSanitizer),
    // under 0.004 s for the refused ones (0.015 s); unbounded, 1.1 and 8.9 s for those, and walked for
    // every pair as before, 9.5, 165 and 28 s natively.
    EXPECT_LT(m.seconds, 0.65 * test::SANITIZER_SLOWDOWN);
    if (c.read) {
      EXPECT_EQ(kerningOf(read, U'A', U'B'), -10);
      EXPECT_EQ(kerningOf(read, U'C', U'A'), 5);
      EXPECT_EQ(kerningOf(read, U'B', U'A'), 0);
      EXPECT_EQ(read.kerning.size(), 2u);
    }
  }
}

TEST(ReadTrueType, AGlyphOfManyCodePointsIsRasterisedOnce) {
  // 2000 edges across 1000 rows, within the bound; 64 code points map to it, each with a place of its
  // own in the atlas (64 × 10 × 1000 pixels).
  const std::vector<uint8_t> bytes = OneGlyphFont(ZigZag(2000, 10, 1000), 0, 0, 10, 1000);
  const std::u32string set = CodePoints(64);
  Font font;
  const Measured m = Measure([&] {
    Stream stream = Stream::View(bytes);
    font = ReadTrueType(stream, "Zigzag", set, 4000);
  });
  // Measured natively (Debug -O0): 0.15 to 0.18 s, under AddressSanitizer 0.17 s (READ_SECONDS four
  // times as long); rasterised for every code point, 2.9 s natively.
  EXPECT_LT(m.seconds, test::READ_SECONDS);
  ASSERT_EQ(font.glyphs.size(), 64u);
  for (char32_t c : set) EXPECT_EQ(font.glyphs.at(c).dimension, (Vec2f{10, 1000})) << uint32_t(c);
}

TEST(ReadTrueType, TallGlyphsThenSmallOnesPackWithinTheBudget) {
  // The printable code points of Latin-1: the first 127 map to a glyph 32 pixels wide and 4000 tall,
  // which stand side by side in the 4096-pixel atlas up to column 4064, the other 64 to a glyph of 32
  // by 32, which fits only below them. Searched row by row with a fresh visit of the placed glyphs
  // after each jump, each small one scans the 4000 rows of the tall ones jumping past every one.
  const auto box = [](int16_t w, int16_t h) {
    return test::SimpleGlyph({{0, 0}, {w, 0}, {w, h}, {0, h}}, {0, 0, w, h});
  };
  const test::CodePointGroup groups[] = {{0x20, 0x7E, 1}, {0xA0, 0xBF, 1}, {0xC0, 0xFF, 2}};
  const Bytes font = test::TrueTypeFont({box(32, 4000), box(32, 32)}, groups);
  std::u32string set;
  for (char32_t c = 0x20; c <= 0xFF; ++c)
    if (c <= 0x7E || c >= 0xA0) set += c;
  ASSERT_EQ(set.size(), 191u);

  Font read;
  const Measured m = Measure([&] {
    Stream stream = Stream::View(font);
    read = ReadTrueType(stream, "Tall", set, 4000);
  });
  // Measured natively (Debug -O0) with every core busy (load 25 to 90 on 8 cores): 0.11 to 0.23 s,
  // most of it zeroing the 16 MB atlas; in a release build 0.12 to 0.17 s. Searched row by row with a
  // fresh visit after each jump, 102 s (Debug).
  std::printf("191 glyphs read and packed in %.3f s of CPU, limit %.1f s\n", m.seconds, test::READ_SECONDS);
  EXPECT_LT(m.seconds, test::READ_SECONDS);

  ASSERT_EQ(read.fontAtlas.grayImage()->width, 4096u);
  for (size_t k = 0; k < set.size(); ++k) {
    const bool tall = k < 127;
    const uint32_t column = 32 * uint32_t(tall ? k : k - 127);
    const GlyphInfo& g = read.glyphs.at(set[k]);
    EXPECT_EQ(g.dimension, (Vec2f{32, tall ? 4000.0f : 32.0f})) << uint32_t(set[k]);
    EXPECT_EQ(g.uvs[1], uv(column + 0.5, (tall ? 0 : 4000) + 0.5, 4096)) << uint32_t(set[k]);
  }
}

}  // namespace
}  // namespace vondrel
