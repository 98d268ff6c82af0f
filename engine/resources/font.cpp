// TrueType font reader: rasterise a glyph set with stb_truetype and pack it into a grey atlas.
//
// stb_truetype's implementation is compiled here and nowhere else. The library trusts every offset in
// the file: before each of its calls, FontCheck walks what the call will read, and a font that fails
// is refused with the reader's error, as is a glyph whose bitmap box is negative. Before anything is
// rasterised, the work the library's rasteriser will do for the set is counted from the outlines
// (rasterWork) and bounded, with the work of gathering them; the kerning of the set is read by FontCheck
// after its work is counted and bounded.
#include "resources/font.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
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
struct ShapeFree {
  const stbtt_fontinfo* info;
  void operator()(stbtt_vertex* vertices) const { stbtt_FreeShape(info, vertices); }
};

// The library's flatness, in pixels, of the line segments that stand for a curve when rasterising.
constexpr float FLATNESS_PIXELS = 0.35f;
// The library splits a curve in halves while its middle lies further than the flatness from the
// chord, 16 times at most (its 17th level returns without a point).
constexpr int MAX_CURVE_LEVEL = 17;

// The line segments the library makes of the curve (x0, y0) (cx, cy) (x1, y1) in font units, at most:
// each halving quarters the middle's distance from the chord, (x0 - 2 cx + x1) / 4 at the start. A
// distance within a hair of the flatness counts one halving more, so float rounding cannot make more.
uint64_t curveSegments(float x0, float y0, float cx, float cy, float x1, float y1, float flatness) {
  const double dx = (double{x0} - 2.0 * cx + x1) / 4, dy = (double{y0} - 2.0 * cy + y1) / 4;
  double distanceSquared = dx * dx + dy * dy;
  const double flatnessSquared = double{flatness} * flatness * (1 - 1e-3);
  int level = 0;
  while (level < MAX_CURVE_LEVEL && distanceSquared > flatnessSquared) {
    distanceSquared /= 16;
    ++level;
  }
  return uint64_t{1} << level;
}

// The rasteriser's work for one glyph with a w by h pixel box, in steps of about the same cost (a few
// nanoseconds each in a release build), from the library's outline before it flattens it:
// - its scanline buffer, cleared and summed once per row: w × h;
// - each of its e edges (a line, or a segment of a flattened curve) takes a step for every row it is
//   active in and every column it crosses: at most h + w, when the outline stays in the glyph's box.
//   An edge outside the box is clipped column by column on every row: at most h × w;
// - sorting the edges, which its quicksort does in e × e steps for the worst order: e².
// 0 for a glyph without a box, which the library does not rasterise.
uint64_t rasterWork(const stbtt_fontinfo& info, int glyph, float scale, uint64_t w, uint64_t h) {
  if (w == 0 || h == 0) return 0;
  stbtt_vertex* shape = nullptr;
  const int count = stbtt_GetGlyphShape(&info, glyph, &shape);
  const std::unique_ptr<stbtt_vertex, ShapeFree> owner(shape, ShapeFree{&info});
  int left = 0, bottom = 0, right = 0, top = 0;
  stbtt_GetGlyphBox(&info, glyph, &left, &bottom, &right, &top);
  const auto inBox = [&](int x, int y) { return x >= left && x <= right && y >= bottom && y <= top; };
  const float flatness = FLATNESS_PIXELS / scale;
  uint64_t edges = 0;
  bool inside = true;
  float x = 0, y = 0;
  for (int i = 0; i < count; ++i) {
    const stbtt_vertex& v = shape[i];
    inside = inside && inBox(v.x, v.y);
    if (v.type == STBTT_vcurve) {
      inside = inside && inBox(v.cx, v.cy);
      edges += curveSegments(x, y, v.cx, v.cy, v.x, v.y, flatness);
    } else {
      ++edges;  // a move closes the contour before it: one edge either way
    }
    x = v.x;
    y = v.y;
  }
  // Past 2^31 edges the square alone is far beyond any bound; stop there, before the sums overflow.
  edges = std::min<uint64_t>(edges, uint64_t{1} << 31);
  const uint64_t perEdge = inside ? h + w : h * w;
  return w * h + edges * perEdge + edges * edges;
}

[[noreturn]] void RaiseTooMuchRasterising(const std::string& name) {
  RaiseException(
      Str("Unable to open font ", name, ": its glyphs take more than ", MAX_RASTER_WORK, " steps to rasterise"));
}

[[noreturn]] void RaiseTooMuchKerning(const std::string& name) {
  RaiseException(Str("Unable to open font ", name, ": its kerning takes more than ", MAX_KERNING_WORK, " steps"));
}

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
  // A glyph that several code points map to is rasterised once: its place among the distinct glyphs.
  std::vector<int> distinct;
  std::vector<size_t> slot(count);
  std::unordered_map<int, size_t> slotOfGlyph;
  for (size_t i = 0; i < count; ++i) {
    const auto [found, added] = slotOfGlyph.try_emplace(glyphIndex[i], distinct.size());
    if (added) distinct.push_back(glyphIndex[i]);
    slot[i] = found->second;
  }

  // Everything else the library reads, before it reads any of it: the kerning of every pair, then
  // outlines and metrics of every glyph, bitmaps whose boxes all fit the atlas, and the rasteriser's
  // work. The check reads the kerning itself, once for each pair of distinct glyphs, where the library
  // would walk its lookups anew for every pair.
  const FontCheck::Kerning kerning = check.kerning(distinct, MAX_KERNING_WORK);
  if (kerning.outcome == FontCheck::Kerning::Outcome::Outside) RaiseFontOpenError(name);
  if (kerning.outcome == FontCheck::Kerning::Outcome::TooMuchWork) RaiseTooMuchKerning(name);
  std::vector<uint64_t> boxArea(distinct.size());
  uint64_t work = 0;
  for (size_t d = 0; d < distinct.size(); ++d) {
    if (!check.glyphFits(distinct[d])) RaiseFontOpenError(name);
    // The library gathers the outline twice, to count its edges and to rasterise it: a composite's
    // can cost far more than its edges, so it is counted before either.
    const uint64_t gathering = check.outlineWork(distinct[d]);
    work = saturatingAdd(work, saturatingAdd(gathering, gathering));
    if (work > MAX_RASTER_WORK) RaiseTooMuchRasterising(name);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&info, distinct[d], font.fontscale, font.fontscale, &x0, &y0, &x1, &y1);
    if (x1 < x0 || y1 < y0) RaiseFontOpenError(name);
    if (x1 - x0 > int64_t{MAX_ATLAS_SIZE} || y1 - y0 > int64_t{MAX_ATLAS_SIZE}) RaiseAtlasTooBig();
    const uint64_t w = static_cast<uint64_t>(x1 - x0), h = static_cast<uint64_t>(y1 - y0);
    boxArea[d] = std::max<uint64_t>(w, 1) * std::max<uint64_t>(h, 1);
    work += rasterWork(info, distinct[d], font.fontscale, w, h);
    if (work > MAX_RASTER_WORK) RaiseTooMuchRasterising(name);
  }
  // More ink than the largest atlas holds, each code point in a place of its own: the packer would
  // refuse it after all the bitmaps were made.
  uint64_t area = 0;
  for (size_t i = 0; i < count; ++i) area += boxArea[slot[i]];
  if (area > uint64_t{MAX_ATLAS_SIZE} * MAX_ATLAS_SIZE) RaiseAtlasTooBig();

  // Glyphs without ink share one blank 1 by 1 image: the packer takes no empty image. Code points of
  // one glyph share its image.
  const Image<GrayPixel> emptyImage = NewImage<GrayPixel>(1, 1);
  struct Rasterised {
    Image<GrayPixel> image;
    int height = 0, top = 0;
  };
  std::vector<Rasterised> rasterised(distinct.size());
  for (size_t d = 0; d < distinct.size(); ++d) {
    int w = 0, h = 0, xoff = 0, yoff = 0;
    const std::unique_ptr<unsigned char, BitmapFree> bitmap(
        stbtt_GetGlyphBitmap(&info, font.fontscale, font.fontscale, distinct[d], &w, &h, &xoff, &yoff));
    rasterised[d].height = h;
    rasterised[d].top = yoff;
    if (w >= 1 && h >= 1) {
      if (!bitmap) throw std::bad_alloc();  // the library's allocation failed
      const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
      rasterised[d].image = NewImage<GrayPixel>(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                std::span<const GrayPixel>(bitmap.get(), pixels));
    } else {
      rasterised[d].image = emptyImage;
    }
  }
  std::vector<Image<GrayPixel>> images;
  images.reserve(count);
  std::vector<int> topOffsets(count);
  for (size_t i = 0; i < count; ++i) {
    const Rasterised& glyph = rasterised[slot[i]];
    images.push_back(glyph.image);
    topOffsets[i] = glyph.top;
    const Rune rune = glyphSet[i];
    if (rune >= U'A' && rune <= U'Z') font.capHeight = static_cast<float>(glyph.height);
    if (rune == U'x') font.xHeight = static_cast<float>(glyph.height);
  }

  PackResult packed = Pack(images);
  font.fontAtlas = Texture(name + "_texture", packed.atlas, FONTSAMPLER_SOFT);

  const double side = packed.atlas->width;
  font.glyphs.reserve(count);
  std::vector<std::vector<Rune>> codePointsOf(distinct.size());  // each code point once, by its glyph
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
    // A repeated code point: the later occurrence wins.
    if (font.glyphs.insert_or_assign(glyphSet[i], glyph).second) codePointsOf[slot[i]].push_back(glyphSet[i]);
  }

  // Only the kerned pairs are stored, for every two code points of their glyphs: the table grows with
  // what the font kerns, not with the square of the set, and a pair it lacks reads 0 (kerningOf).
  font.kerning.reserve(kerning.pairs.size());
  for (const FontCheck::KernedPair& pair : kerning.pairs) {
    const float pixels = static_cast<float>(pair.units) * font.fontscale;
    for (const Rune first : codePointsOf[pair.first])
      for (const Rune second : codePointsOf[pair.second]) font.kerning[{first, second}] = pixels;
  }
  return font;
}

}  // namespace vondrel
