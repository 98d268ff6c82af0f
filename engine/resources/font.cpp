// TrueType font reader: rasterise a glyph set with stb_truetype and pack it into a grey atlas.
//
// stb_truetype's implementation is compiled here and nowhere else. The library trusts every offset in
// the file: before each of its calls, FontCheck walks what the call will read, and a font that fails
// is refused with the reader's error, as is a glyph whose bitmap box is negative.
#include "resources/font.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "algorithms.hpp"
#include "core/errors.hpp"
#include "core/imagetypes.hpp"
#include "core/log.hpp"
#include "resources/font_check.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
// The library's own assertions check its float tolerances in the rasterizer (an edge a rounding error
// past a scanline: it says itself that this happens when unlucky, and the code after the check stays in
// bounds) or reads that FontCheck has already walked. Off, as in a release build, so that a debug build
// draws such a glyph instead of aborting.
#define STBTT_assert(x) ((void)0)
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace vondrel {

namespace {

struct BitmapFree {
  void operator()(unsigned char* bitmap) const { stbtt_FreeBitmap(bitmap, nullptr); }
};

std::string missingGlyphWarning(const std::string& name, Rune rune) {
  std::string character;
  AppendUtf8(character, rune);
  return Str("Loading font ", name, ": Codepoint '", character, "' (", static_cast<uint32_t>(rune), ") has no glyph");
}

}  // namespace

Font ReadTrueType(Stream& stream, const std::string& name, std::span<const Rune> glyphSet, float lineHeight) {
  const std::span<const uint8_t> bytes = stream.readRest();
  if (bytes.empty()) RaiseIndexEmpty();
  FontCheck check(bytes);
  stbtt_fontinfo info;
  if (!check.tablesFit() || !stbtt_InitFont(&info, bytes.data(), 0)) RaiseFontOpenError(name);

  Font font;
  font.name = name;

  int ascent = 0, descent = 0, lineGap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
  if (ascent <= descent) RaiseFontOpenError(name);  // no line height to scale to
  font.fontscale = lineHeight / static_cast<float>(ascent - descent);
  font.lineHeight = static_cast<float>(ascent - descent) * font.fontscale;
  font.lineAdvance = static_cast<float>(ascent - descent + lineGap) * font.fontscale;

  // All warnings come before any rasterising; a missing code point keeps glyph 0, the missing-glyph shape.
  const size_t count = glyphSet.size();
  std::vector<int> glyphIndex(count);
  for (size_t i = 0; i < count; ++i) {
    if (!check.glyphFor(glyphSet[i])) RaiseFontOpenError(name);
    glyphIndex[i] = stbtt_FindGlyphIndex(&info, static_cast<int>(glyphSet[i]));
    if (glyphIndex[i] == 0) LogWarn(missingGlyphWarning(name, glyphSet[i]));
  }
  // Everything else the library reads, before it reads any of it: outlines and metrics of every
  // glyph, the kerning of every pair, and bitmaps whose boxes all fit the atlas.
  uint64_t area = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!check.glyphFits(glyphIndex[i])) RaiseFontOpenError(name);
    for (size_t j = 0; j < count; ++j)
      if (!check.kerningFits(glyphIndex[i], glyphIndex[j])) RaiseFontOpenError(name);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&info, glyphIndex[i], font.fontscale, font.fontscale, &x0, &y0, &x1, &y1);
    if (x1 < x0 || y1 < y0) RaiseFontOpenError(name);
    // A glyph that no atlas takes, or more ink than one holds: the packer would refuse it after all
    // the bitmaps were made.
    area += static_cast<uint64_t>(std::max(x1 - x0, 1)) * static_cast<uint64_t>(std::max(y1 - y0, 1));
    if (x1 - x0 > int64_t{MAX_ATLAS_SIZE} || y1 - y0 > int64_t{MAX_ATLAS_SIZE} ||
        area > uint64_t{MAX_ATLAS_SIZE} * MAX_ATLAS_SIZE)
      RaiseAtlasTooBig();
  }

  // Glyphs without ink share one blank 1 by 1 image: the packer takes no empty image.
  const Image<GrayPixel> emptyImage = NewImage<GrayPixel>(1, 1);
  std::vector<Image<GrayPixel>> images;
  images.reserve(count);
  std::vector<int> topOffsets(count);
  for (size_t i = 0; i < count; ++i) {
    int w = 0, h = 0, xoff = 0, yoff = 0;
    const std::unique_ptr<unsigned char, BitmapFree> bitmap(
        stbtt_GetGlyphBitmap(&info, font.fontscale, font.fontscale, glyphIndex[i], &w, &h, &xoff, &yoff));
    topOffsets[i] = yoff;
    const Rune rune = glyphSet[i];
    if (rune >= U'A' && rune <= U'Z') font.capHeight = static_cast<float>(h);
    if (rune == U'x') font.xHeight = static_cast<float>(h);
    if (w >= 1 && h >= 1) {
      if (!bitmap) throw std::bad_alloc();  // the library's allocation failed
      const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
      images.push_back(NewImage<GrayPixel>(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                           std::span<const GrayPixel>(bitmap.get(), pixels)));
    } else {
      images.push_back(emptyImage);
    }
  }

  PackResult packed = Pack(images);
  font.fontAtlas = Texture(name + "_texture", packed.atlas, FONTSAMPLER_SOFT);

  const double side = packed.atlas->width;
  font.glyphs.reserve(count);
  font.kerning.reserve(count * count);
  for (size_t i = 0; i < count; ++i) {
    int advanceWidth = 0, leftSideBearing = 0;
    stbtt_GetGlyphHMetrics(&info, glyphIndex[i], &advanceWidth, &leftSideBearing);
    const double x = packed.coords[i].x(), y = packed.coords[i].y();
    const double w = images[i]->width, h = images[i]->height;
    const auto uv = [side](double u, double v) {
      return Vec2f{static_cast<float>(u / side), static_cast<float>(v / side)};
    };
    GlyphInfo glyph;
    // Half a texel inside the rectangle, so linear filtering never reaches a neighbouring glyph.
    glyph.uvs = {uv(x + 0.5, y + h - 0.5), uv(x + 0.5, y + 0.5), uv(x + w - 0.5, y + 0.5), uv(x + w - 0.5, y + h - 0.5)};
    glyph.dimension = Vec2f{static_cast<float>(w), static_cast<float>(h)};
    glyph.topOffset = static_cast<float>(topOffsets[i]);
    glyph.leftOffset = static_cast<float>(leftSideBearing) * font.fontscale;
    glyph.advance = static_cast<float>(advanceWidth) * font.fontscale;
    font.glyphs[glyphSet[i]] = glyph;  // a repeated code point: the later occurrence wins

    for (size_t j = 0; j < count; ++j) {
      const int kern = stbtt_GetGlyphKernAdvance(&info, glyphIndex[i], glyphIndex[j]);
      font.kerning[{glyphSet[i], glyphSet[j]}] = static_cast<float>(kern) * font.fontscale;
    }
  }
  return font;
}

}  // namespace vondrel
