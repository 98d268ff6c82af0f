// The font reader on a large glyph set of an ordinary font: the first 3,000 code points that the test
// font (tests/fixtures/DejaVuSerifCondensed.ttf, read from the source tree) maps, at 20 pixels. Its
// rasterising, packing and kerning lookups all grow with the set; the packing, as its square, most.
#include <benchmark/benchmark.h>
#include <stb/stb_truetype.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/stream.hpp"
#include "resources/font.hpp"

namespace vondrel {
namespace {

const std::vector<uint8_t>& TestFont() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in(VONDREL_TEST_FONT, std::ios::binary);
    std::vector<uint8_t> read(std::istreambuf_iterator<char>(in), {});
    if (read.empty()) {
      std::fprintf(stderr, "cannot read %s\n", VONDREL_TEST_FONT);
      std::exit(1);
    }
    return read;
  }();
  return bytes;
}

// The first `count` code points the font maps to a glyph.
std::u32string MappedCodePoints(size_t count) {
  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, TestFont().data(), 0)) std::exit(1);
  std::u32string set;
  for (char32_t c = 0; set.size() < count && c < 0x110000; ++c)
    if (stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0) set += c;
  return set;
}

void BM_ReadTrueType(benchmark::State& state) {
  const std::u32string set = MappedCodePoints(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    Stream stream = Stream::View(TestFont());
    benchmark::DoNotOptimize(ReadTrueType(stream, "Large", set, 20));
  }
  state.SetLabel(std::to_string(set.size()) + " code points at 20 pixels");
}
BENCHMARK(BM_ReadTrueType)->Arg(191)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vondrel

BENCHMARK_MAIN();
