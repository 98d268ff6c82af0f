// Glyph atlas packing.
#include "algorithms.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "core/errors.hpp"
#include "core/strformat.hpp"

namespace vondrel {

namespace {

// The columns that the rectangles crossing one band of rows cover, and the first run of free columns
// of a given width: a segment tree over the columns. A node counts the rectangles that cover all of
// its columns (and no larger node's); its free runs, from its left end, to its right end and the
// longest, are those of its columns that no rectangle covers. Adding or removing a rectangle and
// finding a run take a step per level.
class ColumnCover {
 public:
  // Every column free. Columns past `columns` up to the next power of two stay free, as the space
  // right of the atlas is.
  void clear(uint32_t columns) {
    size_ = std::bit_ceil(std::max(columns, 1u));
    nodes_.resize(2 * size_);
    for (size_t node = 1; node < nodes_.size(); ++node) {
      const uint32_t length = size_ >> (std::bit_width(node) - 1);
      nodes_[node] = {0, length, length, length};
    }
  }

  // Columns first .. last gain (+1) or lose (-1) a rectangle.
  void add(uint32_t first, uint32_t last, int32_t delta) { add(1, 0, size_ - 1, first, last, delta); }

  // The leftmost column at which `width` (at least 1) free columns begin, or none.
  std::optional<uint32_t> firstFree(uint32_t width) const {
    if (nodes_[1].longest < width) return std::nullopt;
    size_t node = 1;
    uint32_t low = 0, high = size_ - 1;
    while (low != high) {  // this node has the run and no rectangle covers it whole
      const uint32_t mid = low + (high - low) / 2;
      const Node& left = nodes_[2 * node];
      if (left.longest >= width) {
        node = 2 * node, high = mid;
      } else if (left.toRight + nodes_[2 * node + 1].fromLeft >= width) {
        return mid + 1 - left.toRight;  // the run crosses the middle
      } else {
        node = 2 * node + 1, low = mid + 1;
      }
    }
    return low;
  }

 private:
  struct Node {
    int32_t cover;
    uint32_t fromLeft, toRight, longest;  // free columns
  };

  void add(size_t node, uint32_t low, uint32_t high, uint32_t first, uint32_t last, int32_t delta) {
    if (last < low || high < first) return;
    if (first <= low && high <= last) {
      nodes_[node].cover += delta;
    } else {
      const uint32_t mid = low + (high - low) / 2;
      add(2 * node, low, mid, first, last, delta);
      add(2 * node + 1, mid + 1, high, first, last, delta);
    }
    Node& n = nodes_[node];
    if (n.cover > 0) {
      n.fromLeft = n.toRight = n.longest = 0;
    } else if (low == high) {
      n.fromLeft = n.toRight = n.longest = 1;
    } else {
      const Node& l = nodes_[2 * node];
      const Node& r = nodes_[2 * node + 1];
      const uint32_t half = (high - low + 1) / 2;
      n.fromLeft = l.fromLeft == half ? half + r.fromLeft : l.fromLeft;
      n.toRight = r.toRight == half ? half + l.toRight : r.toRight;
      n.longest = std::max({l.longest, r.longest, l.toRight + r.fromLeft});
    }
  }

  uint32_t size_ = 0;
  std::vector<Node> nodes_;
};

// A change of the rectangles that cross the band of rows: at `row`, columns first .. last gain or
// lose one.
struct BandChange {
  uint32_t row, first, last;
  int32_t delta;
};

// The memory of the search, kept from one image to the next.
struct SearchSpace {
  ColumnCover cover;
  std::vector<BandChange> changes;
};

// find_insertion_position in the given memory.
std::pair<bool, PackedRect> findPosition(std::span<const PackedRect> placed, const PackedRect& image, uint32_t maxDim,
                                         SearchSpace& space) {
  PackedRect candidate = image;
  candidate.x = 0;
  candidate.y = 0;
  if (image.h > maxDim || image.w > maxDim) return {false, candidate};

  // Row by row from the top, the candidate jumps right past the first placed rectangle it overlaps and
  // moves one row down when the jump would reach the right edge. A rectangle that overlaps a candidate
  // left of the first free position ends before that position, so the jumps of a row reach it whatever
  // the order of the visit: the row takes the image at its leftmost free position when that is column
  // 0 or leaves a column free at the right edge. That answer changes only where a rectangle enters or
  // leaves the band of rows the image would cover: only the first row and those rows are looked at.
  const uint32_t lastRow = maxDim - image.h;
  ColumnCover& cover = space.cover;
  std::vector<BandChange>& changes = space.changes;
  cover.clear(maxDim);
  changes.clear();
  for (const PackedRect& rect : placed) {
    const uint32_t last = rect.x + rect.w - 1;
    // The band of rows y .. y + h - 1 meets the rectangle for y from its top - h + 1 to its bottom.
    const uint64_t enters = rect.y >= image.h ? uint64_t{rect.y} - image.h + 1 : 0;
    const uint64_t leaves = uint64_t{rect.y} + rect.h;
    if (enters > lastRow) continue;
    if (enters == 0)
      cover.add(rect.x, last, +1);
    else
      changes.push_back({static_cast<uint32_t>(enters), rect.x, last, +1});
    if (leaves <= lastRow) changes.push_back({static_cast<uint32_t>(leaves), rect.x, last, -1});
  }
  std::sort(changes.begin(), changes.end(), [](const BandChange& a, const BandChange& b) { return a.row < b.row; });

  size_t next = 0;
  while (true) {
    const std::optional<uint32_t> x = cover.firstFree(image.w);
    if (x && (*x == 0 || *x + image.w < maxDim)) {
      candidate.x = *x;
      return {true, candidate};
    }
    if (next == changes.size()) break;
    candidate.y = changes[next].row;
    for (; next < changes.size() && changes[next].row == candidate.y; ++next)
      cover.add(changes[next].first, changes[next].last, changes[next].delta);
  }
  // The search gives up one row past the last that the image fits in.
  candidate.x = 0;
  candidate.y = lastRow + 1;
  return {false, candidate};
}

}  // namespace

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
  SearchSpace space;
  return findPosition(placed, image, maxDim, space);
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
  SearchSpace space;
  for (const PackedRect& image : order) {
    auto [found, rect] = findPosition(assignedAreas, image, maxDim, space);
    while (!found) {
      maxDim *= 2;  // the rectangles placed so far keep their positions
      if (maxDim > MAX_ATLAS_SIZE) RaiseAtlasTooBig();
      std::tie(found, rect) = findPosition(assignedAreas, image, maxDim, space);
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
  // Row by row: a font's glyphs can fill the largest atlas, 16 million pixels.
  const std::vector<GrayPixel> blank(maxDim, 0);
  for (const PackedRect& rect : assignedAreas) {
    const std::vector<GrayPixel>& pixels = images[static_cast<size_t>(rect.i)]->imagedata;
    for (uint32_t y = 0; y < rect.h; ++y) {
      GrayPixel* row = result.atlas->imagedata.data() + size_t{rect.y + y} * maxDim + rect.x;
      if (std::memcmp(row, blank.data(), rect.w * sizeof(GrayPixel)) != 0)
        RaiseAssertion({"algorithms", 79, 9}, "result.atlas[rect.x + x, rect.y + y] == 0",
                       "Atlas texture packing encountered an overlap error");
      std::memcpy(row, pixels.data() + size_t{y} * rect.w, rect.w * sizeof(GrayPixel));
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
