#include "resources/font.hpp"

#include <gtest/gtest.h>
#include <stb/stb_truetype.h>

#include <map>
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
  EXPECT_EQ(font.kerning.size(), set.size() * set.size());
  for (Rune a : set) {
    for (Rune b : set) {
      SCOPED_TRACE(testing::Message() << uint32_t(a) << ", " << uint32_t(b));
      const int units = stbtt_GetCodepointKernAdvance(&ref.info, static_cast<int>(a), static_cast<int>(b));
      EXPECT_EQ(font.kerning.at({a, b}), static_cast<float>(units) * ref.scale);
    }
  }
  // Known pairs of this font (font units -102 and -159), tightened in pixels; order matters.
  EXPECT_NEAR(font.kerning.at({U'A', U'V'}), -102 * ref.scale, 1e-4);
  EXPECT_NEAR(font.kerning.at({U'T', U'o'}), -159 * ref.scale, 1e-4);
  EXPECT_EQ(font.kerning.at({U'o', U'T'}), 0);
  EXPECT_EQ(font.kerning.at({U'A', U'A'}), 0);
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
// contour of on-curve points with the given box, mapped by every code point (a format 13 cmap). Its
// ascent is 4000 units and its descent 0, so at a line height of 4000 pixels a unit is a pixel.
struct Point {
  int16_t x, y;
};
std::vector<uint8_t> OneGlyphFont(const std::vector<Point>& contour, int16_t xMin, int16_t yMin, int16_t xMax,
                                  int16_t yMax) {
  auto put16 = [](std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); };
  auto put32 = [&](std::vector<uint8_t>& out, uint32_t v) { put16(out, v >> 16), put16(out, v & 0xFFFF); };
  std::vector<uint8_t> glyph;
  for (int v : {1, int(xMin), int(yMin), int(xMax), int(yMax), int(contour.size()) - 1, 0}) put16(glyph, uint16_t(v));
  glyph.insert(glyph.end(), contour.size(), 1);  // on the curve, two-byte coordinates
  int16_t last = 0;
  for (const Point& p : contour) put16(glyph, uint16_t(p.x - std::exchange(last, p.x)));
  last = 0;
  for (const Point& p : contour) put16(glyph, uint16_t(p.y - std::exchange(last, p.y)));

  std::vector<uint8_t> head(54, 0), hhea(36, 0), maxp, hmtx, loca, cmap;
  head[1] = 1;                                        // version 1.0
  head[12] = 0x5F, head[13] = 0x0F, head[14] = 0x3C;  // the magic number, 0x5F0F3CF5
  head[15] = 0xF5;
  head[18] = 4000 >> 8, head[19] = 4000 & 0xFF;  // units per em
  head[51] = 1;                                  // long offsets in "loca"
  hhea[1] = 1;                                   // version 1.0
  hhea[4] = 4000 >> 8, hhea[5] = 4000 & 0xFF;    // ascent; descent and line gap 0
  hhea[35] = 2;                                  // two long horizontal metrics
  put32(maxp, 0x00005000), put16(maxp, 2);
  for (int i = 0; i < 2; ++i) put16(hmtx, 1000), put16(hmtx, 0);
  for (uint32_t offset : {0u, 0u, uint32_t(glyph.size())}) put32(loca, offset);
  put16(cmap, 0), put16(cmap, 1), put16(cmap, 3), put16(cmap, 10), put32(cmap, 12);  // Unicode, full range
  put16(cmap, 13), put16(cmap, 0), put32(cmap, 28), put32(cmap, 0), put32(cmap, 1);
  put32(cmap, 0), put32(cmap, 0x10FFFF), put32(cmap, 1);  // every code point: glyph 1

  const std::pair<const char*, const std::vector<uint8_t>*> tables[] = {
      {"cmap", &cmap}, {"glyf", &glyph}, {"head", &head}, {"hhea", &hhea},
      {"hmtx", &hmtx}, {"loca", &loca},  {"maxp", &maxp}};
  std::vector<uint8_t> font;
  put32(font, 0x00010000), put16(font, 7), put16(font, 64), put16(font, 2), put16(font, 48);
  uint32_t offset = 12 + 16 * 7;
  for (const auto& [tag, table] : tables) {
    font.insert(font.end(), tag, tag + 4);
    put32(font, 0), put32(font, offset), put32(font, uint32_t(table->size()));
    offset += uint32_t(table->size() + 3) / 4 * 4;
  }
  for (const auto& [tag, table] : tables) {
    font.insert(font.end(), table->begin(), table->end());
    font.resize((font.size() + 3) / 4 * 4, 0);
  }
  return font;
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

}  // namespace
}  // namespace vondrel
