/*
 * Places images first-fit in a square atlas. DirectPlacements orders them by area, largest first,
 * and asks DirectInsertionPosition for each image's first free corner, doubling the side whenever
 * an image does not fit and giving up once the side passes MAX_ATLAS_SIZE. DirectInsertionPosition
 * starts at the origin and, on each overlap, jumps right to the x that advanceIfOverlap gives,
 * then rescans every placed rectangle.
 */
#include "support/atlas_reference.hpp"

#include <algorithm>

namespace vondrel::test {

std::pair<bool, PackedRect> DirectInsertionPosition(std::span<const PackedRect> placed, const PackedRect& image,
                                                    uint32_t maxDim) {
  PackedRect candidate = image;
  candidate.x = 0;
  candidate.y = 0;
  // An image wider or taller than the side can never fit, so it fails before any search.
  if (image.h > maxDim || image.w > maxDim) return {false, candidate};
  while (true) {
    bool blocked = false;
    for (const PackedRect& fixed : placed) {
      const auto [overlapping, nextX] = advanceIfOverlap(fixed, candidate);
      if (!overlapping) continue;
      blocked = true;
      candidate.x = nextX;
      // The search wraps once the right edge would reach maxDim, moving down one pixel row, not to
      // the blocker's bottom.
      if (candidate.x + candidate.w >= maxDim) {
        candidate.x = 0;
        candidate.y += 1;
      }
      break;
    }
    if (!blocked) return {true, candidate};
    if (candidate.y + candidate.h > maxDim) return {false, candidate};
  }
}

std::optional<Placements> DirectPlacements(std::span<const Size> sizes) {
  std::vector<PackedRect> order;
  for (size_t k = 0; k < sizes.size(); ++k) order.push_back({static_cast<int>(k), 0, 0, sizes[k].w, sizes[k].h});
  // A stable sort keeps images of equal area in input order, so ties place the same way on every
  // run.
  std::stable_sort(order.begin(), order.end(),
                   [](const PackedRect& a, const PackedRect& b) { return a.w * a.h > b.w * b.h; });
  Placements result{FIRST_ATLAS_SIZE, std::vector<Vec2U32>(sizes.size())};
  std::vector<PackedRect> placed;
  for (const PackedRect& image : order) {
    auto [found, rect] = DirectInsertionPosition(placed, image, result.side);
    while (!found) {
      // Rectangles already placed keep their corners when the side doubles, and only the current
      // image is searched again.
      result.side *= 2;
      if (result.side > MAX_ATLAS_SIZE) return std::nullopt;
      std::tie(found, rect) = DirectInsertionPosition(placed, image, result.side);
    }
    placed.push_back(rect);
    result.coords[static_cast<size_t>(rect.i)] = {rect.x, rect.y};
  }
  return result;
}

}  // namespace vondrel::test
