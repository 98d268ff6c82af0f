// TrueType through ReadTrueType at a small pixel size. The glyph set mixes ASCII (space, letters and
// digits of both cases) with code points beyond it (Latin-1, a CJK ideograph, one outside the basic
// plane). It is kept small: packing and kerning grow with its square.
//
// The reader reads the kerning itself, as the library's lookup would: a font it reads must give the
// library's kerning, or the target stops. The library reads only what the reader's check walked, so
// this comparison is safe for any font the reader took; but it walks its lookups anew for every pair,
// which a font the reader reads quickly can make take seconds for the whole set: it is compared for
// the pairs of a few code points of the set.
#include <stb/stb_truetype.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/log.hpp"
#include "reader_target.hpp"
#include "resources/font.hpp"

namespace {

std::vector<vondrel::Rune> glyphSet() {
  std::vector<vondrel::Rune> set;
  for (char32_t c : std::u32string_view(U" !09AMWZagjxyz~\u00e9\u00fc\u4e2d\U0001F600")) set.push_back(c);
  return set;
}

void expectTheLibrarysKerning(std::span<const uint8_t> bytes, const vondrel::Font& font) {
  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, bytes.data(), 0)) std::abort();
  const std::u32string_view compared = U" AMagz\u00e9";
  for (vondrel::Rune a : compared) {
    for (vondrel::Rune b : compared) {
      const int units = stbtt_GetCodepointKernAdvance(&info, static_cast<int>(a), static_cast<int>(b));
      if (vondrel::kerningOf(font, a, b) != static_cast<float>(units) * font.fontscale) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vondrel::SetLogFilter(vondrel::LogLevel::lvlNone);  // missing glyphs only warn
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<vondrel::Rune> set = glyphSet();
  return vondrel::fuzz::ReadOrRefuse(data, size, [](std::span<const uint8_t> bytes) {
    vondrel::Stream stream = vondrel::Stream::View(bytes);
    const vondrel::Font font = vondrel::ReadTrueType(stream, "fuzz", set, 12.0f);
    expectTheLibrarysKerning(bytes, font);
  });
}
