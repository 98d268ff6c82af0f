#include "algorithms.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "core/errors.hpp"
#include "support/atlas_reference.hpp"
#include "support/expect_error.hpp"

namespace vondrel {
namespace {

using test::DirectInsertionPosition;
using test::DirectPlacements;
using test::ExpectError;
using test::Size;

// A w by h grey image filled with one value.
Image<GrayPixel> Filled(uint32_t w, uint32_t h, GrayPixel value) {
  return NewImage<GrayPixel>(w, h, std::vector<GrayPixel>(size_t{w} * h, value));
}

// Images of these sizes, all 0.
std::vector<Image<GrayPixel>> Blank(std::span<const Size> sizes) {
  std::vector<Image<GrayPixel>> images;
  for (const Size s : sizes) images.push_back(NewImage<GrayPixel>(s.w, s.h));
  return images;
}

struct PackCase {
  const char* what;
  std::vector<Size> images;
  uint32_t side;
  std::vector<Vec2U32> coords;
};

TEST(Pack, PositionsAndGrowth) {
  const PackCase cases[] = {
      {"empty list", {}, 128, {}},
      {"one image at the origin", {{100, 20}}, 128, {{0, 0}}},
      // 100 + 100 passes 128: down one row at a time until below the first.
      {"no room to the right", {{100, 10}, {100, 10}}, 128, {{0, 0}, {0, 10}}},
      // The jump to x 64 would end exactly at the edge, which a jump may not.
      {"jump may not end at the edge", {{64, 10}, {64, 10}}, 128, {{0, 0}, {0, 10}}},
      {"jump right when it fits", {{60, 10}, {60, 10}}, 128, {{0, 0}, {60, 0}}},
      {"too wide for 128", {{200, 20}}, 256, {{0, 0}}},
      {"as wide as the atlas fits at x 0", {{128, 5}, {128, 123}}, 128, {{0, 123}, {0, 0}}},
      // Largest area first; equal areas in input order.
      {"largest first, stable", {{10, 10}, {20, 20}, {10, 10}}, 128, {{20, 0}, {0, 0}, {30, 0}}},
      // Once grown the side stays; earlier rectangles keep their places.
      {"growth keeps placed rectangles", {{120, 120}, {100, 100}}, 256, {{0, 0}, {120, 0}}},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Image<GrayPixel>> images;
    for (size_t k = 0; k < c.images.size(); ++k)
      images.push_back(Filled(c.images[k].w, c.images[k].h, GrayPixel(k + 1)));
    const PackResult r = Pack(images);
    EXPECT_EQ(r.atlas->width, c.side);
    EXPECT_EQ(r.atlas->height, c.side);
    EXPECT_EQ(r.coords, c.coords);
    // Each image's pixels are in the atlas at its place.
    for (size_t k = 0; k < images.size(); ++k) {
      EXPECT_EQ(GetPixel(r.atlas, r.coords[k].x(), r.coords[k].y()), GrayPixel(k + 1));
      EXPECT_EQ(GetPixel(r.atlas, r.coords[k].x() + c.images[k].w - 1, r.coords[k].y() + c.images[k].h - 1),
                GrayPixel(k + 1));
    }
  }
}

TEST(Pack, EmptyListGivesABlankAtlas) {
  const PackResult r = Pack({});
  EXPECT_EQ(r.atlas->imagedata, std::vector<GrayPixel>(128 * 128));
}

TEST(Pack, ManyGlyphsLikeAFont) {
  // 300 glyph-sized images of varied sizes: no overlap (Pack's own checks), every pixel accounted for.
  std::vector<Image<GrayPixel>> images;
  uint64_t area = 0;
  for (uint32_t k = 0; k < 300; ++k) {
    const uint32_t w = 1 + (k * 7) % 40, h = 1 + (k * 13) % 52;
    images.push_back(Filled(w, h, 1));
    area += uint64_t{w} * h;
  }
  const PackResult r = Pack(images);
  uint64_t inked = 0;
  for (GrayPixel p : r.atlas->imagedata) inked += p;
  EXPECT_EQ(inked, area);
  EXPECT_EQ(r.atlas->width, 512u);  // the area needs more than 256², and 512² suffices
}

// Pack's placements and side against the direct search's, position for position.
void ExpectTheDirectSearchsPlacements(std::span<const Size> sizes) {
  const std::optional<test::Placements> direct = DirectPlacements(sizes);
  ASSERT_TRUE(direct);
  const PackResult r = Pack(Blank(sizes));
  EXPECT_EQ(r.atlas->width, direct->side);
  ASSERT_EQ(r.coords.size(), sizes.size());
  for (size_t k = 0; k < sizes.size(); ++k)
    EXPECT_EQ(r.coords[k], direct->coords[k]) << "image " << k << " of " << sizes[k].w << " by " << sizes[k].h;
}

TEST(Pack, PlacesAsTheDirectSearchForRandomImages) {
  std::mt19937 random(20261215);
  const auto uniform = [&](uint32_t low, uint32_t high) { return std::uniform_int_distribution(low, high)(random); };
  for (int set = 0; set < 100; ++set) {
    // Glyph-like sizes, thin and flat ones, some large enough to grow the atlas; runs of one size and
    // of one area turned on its side, which the sort keeps in input order.
    const uint32_t largest = std::array{6u, 24u, 60u, 150u}[set % 4];
    std::vector<Size> sizes;
    const uint32_t count = uniform(0, 40);
    while (sizes.size() < count) {
      const uint32_t pick = uniform(0, 7);
      if (pick == 0 && !sizes.empty())
        sizes.push_back(sizes.back());
      else if (pick == 1 && !sizes.empty())
        sizes.push_back({sizes.back().h, sizes.back().w});
      else if (pick == 2)
        sizes.push_back({uniform(1, 3), uniform(1, largest)});
      else
        sizes.push_back({uniform(1, largest), uniform(1, largest)});
    }
    SCOPED_TRACE(testing::Message() << "set " << set);
    ExpectTheDirectSearchsPlacements(sizes);
    if (HasFatalFailure() || HasNonfatalFailure()) return;

    // find_insertion_position itself against what Pack placed, at that side and the next, for images
    // that fit and ones that do not: the same answer, the rectangle given up with included.
    std::vector<PackedRect> placed;
    const PackResult r = Pack(Blank(sizes));
    for (size_t k = 0; k < sizes.size(); ++k)
      placed.push_back({int(k), r.coords[k].x(), r.coords[k].y(), sizes[k].w, sizes[k].h});
    for (int probe = 0; probe < 10; ++probe) {
      const uint32_t side = r.atlas->width << uniform(0, 1);
      const PackedRect image{99, 0, 0, uniform(1, side / (1 + uniform(0, 3))), uniform(1, side / (1 + uniform(0, 3)))};
      const auto [fastFound, fast] = find_insertion_position(placed, image, side);
      const auto [directFound, direct] = DirectInsertionPosition(placed, image, side);
      EXPECT_EQ(fastFound, directFound) << toString(image) << " in " << side;
      EXPECT_EQ(toString(fast), toString(direct)) << " in " << side;
    }
  }
}

TEST(Pack, PlacesAsTheDirectSearchBelowTallImages) {
  // Tall images side by side across the atlas, then small ones that fit only below them (or, a column
  // narrower, right of them): the direct search scans every row of the tall ones for each small one.
  // Tall ones of falling heights make a staircase, so that the small ones land between their bottoms.
  const auto tallThenSmall = [](uint32_t tall, uint32_t tallW, uint32_t tallH, uint32_t fall, uint32_t small,
                                uint32_t smallW, uint32_t smallH) {
    std::vector<Size> sizes;
    for (uint32_t k = 0; k < tall; ++k) sizes.push_back({tallW, tallH - k * fall});
    sizes.insert(sizes.end(), small, {smallW, smallH});
    return sizes;
  };
  struct Case {
    const char* what;
    std::vector<Size> sizes;
  };
  const Case cases[] = {
      {"31 of 8 by 240, then 8 by 8 below them", tallThenSmall(31, 8, 240, 0, 20, 8, 8)},
      {"31 of 8 by 240, then 7 by 8 right of them", tallThenSmall(31, 8, 240, 0, 40, 7, 8)},
      {"a staircase of 31 from 250 rows down by 7", tallThenSmall(31, 8, 250, 7, 60, 9, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTheDirectSearchsPlacements(c.sizes);
  }
}

TEST(Pack, AtlasAbove4096Fails) {
  for (const Size s : {Size{1, 4097}, Size{4097, 1}}) {
    SCOPED_TRACE(s.w);
    ExpectError([&] { Pack(std::vector{NewImage<GrayPixel>(s.w, s.h)}); }, "AssertionDefect",
                "algorithms(64, 7) `maxDim <= MAX_ATLAS_SIZE` Atlas gets bigger than 4096, cannot pack images");
  }
}

TEST(Pack, Helpers) {
  EXPECT_TRUE(between(1, 3, 1));
  EXPECT_TRUE(between(1, 3, 3));
  EXPECT_FALSE(between(1, 3, 4));
  EXPECT_TRUE(overlap(0, 9, 9, 20));  // closed ranges touch at 9
  EXPECT_TRUE(overlap(5, 6, 0, 20));  // one inside the other
  EXPECT_FALSE(overlap(0, 9, 10, 20));

  const PackedRect fixed{3, 0, 12, 40, 52};
  EXPECT_EQ(toString(fixed), "(i: 3, x: 0, y: 12, w: 40, h: 52)");
  EXPECT_EQ(advanceIfOverlap(fixed, {0, 39, 63, 5, 5}), std::make_pair(true, 40u));
  EXPECT_EQ(advanceIfOverlap(fixed, {0, 40, 12, 5, 5}), std::make_pair(false, 40u));
  EXPECT_EQ(advanceIfOverlap(fixed, {0, 7, 64, 5, 5}), std::make_pair(false, 7u));

  // Exact fit in height is allowed, and the search gives up once past the bottom.
  const std::vector<PackedRect> placed = {{0, 0, 0, 128, 100}};
  EXPECT_EQ(find_insertion_position(placed, {1, 0, 0, 10, 28}, 128).second.y, 100u);
  EXPECT_FALSE(find_insertion_position(placed, {1, 0, 0, 10, 29}, 128).first);
  EXPECT_FALSE(find_insertion_position({}, {1, 0, 0, 129, 1}, 128).first);
}

}  // namespace
}  // namespace vondrel
