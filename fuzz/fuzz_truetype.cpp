// TrueType through ReadTrueType at a small pixel size, with printable ASCII and a few code points
// beyond it (Latin-1, a CJK ideograph, one outside the basic plane) as the glyph set.
#include <vector>

#include "core/log.hpp"
#include "reader_target.hpp"
#include "resources/font.hpp"

namespace {

std::vector<vondrel::Rune> glyphSet() {
  std::vector<vondrel::Rune> set;
  for (char32_t c = U' '; c <= U'~'; ++c) set.push_back(c);
  for (char32_t c : {U'\u00e9', U'\u00fc', U'\u4e2d', U'\U0001F600'}) set.push_back(c);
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
