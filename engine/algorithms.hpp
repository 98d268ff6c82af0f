// Glyph atlas packing: a list of grey images into one square grey atlas, first fit on a pixel grid.
//
// Images go from the largest area to the smallest, each to the first free position found by
// scanning rows from the top and jumping right past whatever is in the way. The atlas side starts at
// 128 and doubles whenever an image finds no room, up to MAX_ATLAS_SIZE. Runs once per loaded font,
// on the main thread, at load time.
//
// The search looks only at the rows where a placed rectangle enters or leaves the band of rows the
// image would cover, with a tree over the atlas's columns: an image costs a sort of the rectangles
// placed before it, a few steps per level of the tree (12 at most) for each, and a step per column,
// so a list packs in work that grows as the square of its length, whatever the images' shapes. Then
// every pixel is copied once. 191 glyphs of the shape that a row-by-row search finds costliest (tall
// ones side by side across the largest atlas, then small ones that fit only below them) pack in 10 ms
// in a release build with every core busy, where that search takes 10.5 s.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/imagetypes.hpp"
#include "core/vector.hpp"

namespace vondrel {

inline constexpr uint32_t MAX_ATLAS_SIZE = 4096;
inline constexpr uint32_t FIRST_ATLAS_SIZE = 128;

// An image's place: index i in the input list, top-left pixel (x column, y row), width and height.
// Covers the pixels x .. x + w - 1 and y .. y + h - 1.
struct PackedRect {
  int i = 0;
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t w = 0;
  uint32_t h = 0;
};

// "(i: 3, x: 0, y: 12, w: 40, h: 52)"
std::string toString(const PackedRect& rect);

struct PackResult {
  Image<GrayPixel> atlas;       // square, side at which the last image fitted
  std::vector<Vec2U32> coords;  // top-left (x, y) of each input image, in input order
};

// low <= value <= high.
bool between(uint32_t low, uint32_t high, uint32_t value);
// Whether the closed ranges a1..a2 and b1..b2 share a value.
bool overlap(uint32_t a1, uint32_t a2, uint32_t b1, uint32_t b2);
// (true, the first column right of fixed) when the rectangles overlap in x and in y; else
// (false, next.x).
std::pair<bool, uint32_t> advanceIfOverlap(const PackedRect& fixed, const PackedRect& next);
// The first free position for image in an atlas of side maxDim, or (false, ...) when none. The placed
// rectangles lie within the atlas, each at least 1 by 1, as Pack places them.
std::pair<bool, PackedRect> find_insertion_position(std::span<const PackedRect> placed, const PackedRect& image,
                                                    uint32_t maxDim);

// Packs the images; an atlas that would need a side above MAX_ATLAS_SIZE fails an assertion.
PackResult Pack(std::span<const Image<GrayPixel>> images);

// That assertion: "algorithms(64, 7) `maxDim <= MAX_ATLAS_SIZE` Atlas gets bigger than 4096, ...". The
// font reader raises it early for bitmaps that no atlas takes, before it makes them.
[[noreturn]] void RaiseAtlasTooBig();

}  // namespace vondrel
