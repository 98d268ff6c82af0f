// The glyph atlas's first-fit search written the direct way, as a reference for the packer's: after
// each jump a fresh visit of the placed rectangles from the first, and one pixel row down at a time.
// Its work grows as the cube of the image count; tests compare the packer's placements with it, and
// the benchmark its time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "algorithms.hpp"

namespace vondrel::test {

// find_insertion_position's answer, jump by jump.
std::pair<bool, PackedRect> DirectInsertionPosition(std::span<const PackedRect> placed, const PackedRect& image,
                                                    uint32_t maxDim);

struct Placements {
  uint32_t side = 0;
  std::vector<Vec2U32> coords;  // in input order
};
struct Size {
  uint32_t w, h;  // each at least 1
};
// Pack's atlas side and corners for images of these sizes, with the direct search; nothing when they
// need a side above MAX_ATLAS_SIZE.
std::optional<Placements> DirectPlacements(std::span<const Size> sizes);

}  // namespace vondrel::test
