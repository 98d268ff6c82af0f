// Glyph atlas packing.
#include "algorithms.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "core/strformat.hpp"

namespace vondrel {

std::string toString(const PackedRect& r) {
  return Str("(i: ", r.i, ", x: ", r.x, ", y: ", r.y, ", w: ", r.w, ", h: ", r.h, ")");
}

bool between(uint32_t low, uint32_t high, uint32_t value) { return low <= value && value <= high; }

bool overlap(uint32_t a1, uint32_t a2, uint32_t b1, uint32_t b2) {
  return between(a1, a2, b1) || between(a1, a2, b2) || between(b1, b2, a1) || between(b1, b2, a2);
}

std::pair<bool, uint32_t> advanceIfOverlap(const PackedRect& fixed, const PackedRect& next) {
  if (overlap(fixed.x, fixed.x + fixed.w - 1, next.x, next.x + next.w - 1) &&
      overlap(fixed.y, fixed.y + fixed.h - 1, next.y, next.y + next.h - 1))
    return {true, fixed.x + fixed.w};
  return {false, next.x};
}

std::pair<bool, PackedRect> find_insertion_position(std::span<const PackedRect> placed, const PackedRect& image,
                                                    uint32_t maxDim) {
  PackedRect candidate = image;
  candidate.x = 0;
  candidate.y = 0;
  if (image.h > maxDim || image.w > maxDim) return {false, candidate};
  while (true) {
    bool blocked = false;
    for (const PackedRect& fixed : placed) {
      const auto [overlapping, nextX] = advanceIfOverlap(fixed, candidate);
      if (!overlapping) continue;
      blocked = true;
      candidate.x = nextX;
      // A jump may not end at the right edge; the next row starts one pixel down, not past the obstacle.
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

PackResult Pack(std::span<const Image<GrayPixel>> images) {
  std::vector<PackedRect> order;
  order.reserve(images.size());
  for (size_t k = 0; k < images.size(); ++k)
    order.push_back({static_cast<int>(k), 0, 0, images[k]->width, images[k]->height});
  // Largest area first; equal areas keep their input order.
  std::stable_sort(order.begin(), order.end(),
                   [](const PackedRect& a, const PackedRect& b) { return a.w * a.h > b.w * b.h; });

  uint32_t maxDim = FIRST_ATLAS_SIZE;
  std::vector<PackedRect> assignedAreas;
  assignedAreas.reserve(order.size());
  for (const PackedRect& image : order) {
    auto [found, rect] = find_insertion_position(assignedAreas, image, maxDim);
    while (!found) {
      maxDim *= 2;  // the rectangles placed so far keep their positions
      if (maxDim > MAX_ATLAS_SIZE) RaiseAtlasTooBig();
      std::tie(found, rect) = find_insertion_position(assignedAreas, image, maxDim);
    }
    assignedAreas.push_back(rect);
  }

  for (size_t i = 0; i < assignedAreas.size(); ++i) {
    for (size_t j = i + 1; j < assignedAreas.size(); ++j) {
      if (advanceIfOverlap(assignedAreas[i], assignedAreas[j]).first)
        RaiseAssertion({"algorithms", 72, 7}, "not assignedAreas[i].advanceIfOverlap(assignedAreas[j])[0]",
                       toString(assignedAreas[i]) + " and " + toString(assignedAreas[j]) + " overlap!");
    }
  }

  PackResult result;
  result.atlas = NewImage<GrayPixel>(maxDim, maxDim);
  result.coords.resize(images.size());
  for (const PackedRect& rect : assignedAreas) {
    const Image<GrayPixel>& image = images[static_cast<size_t>(rect.i)];
    for (uint32_t y = 0; y < rect.h; ++y) {
      for (uint32_t x = 0; x < rect.w; ++x) {
        Assert(GetPixel(result.atlas, rect.x + x, rect.y + y) == 0, {"algorithms", 79, 9},
               "result.atlas[rect.x + x, rect.y + y] == 0", "Atlas texture packing encountered an overlap error");
        SetPixel(result.atlas, rect.x + x, rect.y + y, GetPixel(image, x, y));
      }
    }
    result.coords[static_cast<size_t>(rect.i)] = {rect.x, rect.y};
  }
  return result;
}

void RaiseAtlasTooBig() {
  RaiseAssertion({"algorithms", 64, 7}, "maxDim <= MAX_ATLAS_SIZE",
                 Str("Atlas gets bigger than ", MAX_ATLAS_SIZE, ", cannot pack images"));
}

}  // namespace vondrel
