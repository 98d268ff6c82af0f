// TrueType through ReadTrueType at a small pixel size. The glyph set mixes ASCII (space, letters and
// digits of both cases) with code points beyond it (Latin-1, a CJK ideograph, one outside the basic
// plane). It is kept small: packing and kerning grow with its square, and a font whose glyphs fill
// the largest atlas takes seconds to pack legitimately, which would read as a hang.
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vondrel::SetLogFilter(vondrel::LogLevel::lvlNone);  // missing glyphs only warn
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<vondrel::Rune> set = glyphSet();
  return vondrel::fuzz::ReadOrRefuse(data, size, [](std::span<const uint8_t> bytes) {
    vondrel::Stream stream = vondrel::Stream::View(bytes);
    vondrel::ReadTrueType(stream, "fuzz", set, 12.0f);
  });
}
