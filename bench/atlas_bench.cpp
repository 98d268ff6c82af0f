// The glyph atlas's packer against the direct search (tests/support/atlas_reference), on an ordinary
// font's glyphs and on tall glyphs side by side followed by small ones that fit only below them, the
// direct search's worst shape: the game's 104 code points and Latin-1's 191 printable ones. Pack's
// figures include copying the images into the atlas; the direct search's are the search alone. Then
// the packer alone on 3,000 glyphs, a large set, of the same shape and of the shape that costs it
// most: each glyph too wide to share a row, so that it passes every row the others took.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "algorithms.hpp"
#include "support/atlas_reference.hpp"

namespace vondrel {
namespace {

using test::Size;

struct Shape {
  std::string name;
  std::vector<Size> sizes;
};

// Tall images as wide as fills the atlas's 4096 columns, then small ones of that width, or of the
// given side.
std::vector<Size> TallThenSmall(uint32_t tall, uint32_t small, uint32_t smallSide = 0) {
  const uint32_t width = 4064 / tall;
  std::vector<Size> sizes(tall, Size{width, 4000});
  sizes.insert(sizes.end(), small, Size{smallSide ? smallSide : width, smallSide ? smallSide : width});
  return sizes;
}

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = [] {
    std::vector<Size> ordinary;
    for (uint32_t k = 0; k < 300; ++k) ordinary.push_back({1 + (k * 7) % 40, 1 + (k * 13) % 52});
    return std::vector<Shape>{
        {"300 glyphs of up to 40 by 52", ordinary},
        {"64 tall then 40 small", TallThenSmall(64, 40)},
        {"127 tall then 64 small", TallThenSmall(127, 64)},
        // The packer alone: the direct search takes minutes on these.
        {"127 tall then 2,873 small of 8 by 8", TallThenSmall(127, 2873, 8)},
        {"3,000 of 2,049 by 1, a row each", std::vector<Size>(3000, Size{2049, 1})},
    };
  }();
  return shapes;
}

void BM_Pack(benchmark::State& state) {
  const Shape& shape = Shapes()[static_cast<size_t>(state.range(0))];
  std::vector<Image<GrayPixel>> images;
  for (const Size s : shape.sizes) images.push_back(NewImage<GrayPixel>(s.w, s.h));
  for (auto _ : state) benchmark::DoNotOptimize(Pack(images));
  state.SetLabel(shape.name);
}
BENCHMARK(BM_Pack)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_DirectSearch(benchmark::State& state) {
  const Shape& shape = Shapes()[static_cast<size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(test::DirectPlacements(shape.sizes));
  state.SetLabel(shape.name);
}
BENCHMARK(BM_DirectSearch)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vondrel

BENCHMARK_MAIN();
