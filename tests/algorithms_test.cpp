#include "algorithms.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/errors.hpp"
#include "support/expect_error.hpp"

namespace vondrel {
namespace {

using test::ExpectError;

// A w by h grey image filled with one value.
Image<GrayPixel> Filled(uint32_t w, uint32_t h, GrayPixel value) {
  return NewImage<GrayPixel>(w, h, std::vector<GrayPixel>(size_t{w} * h, value));
}

struct Sizes {
  uint32_t w, h;
};

struct PackCase {
  const char* what;
  std::vector<Sizes> images;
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

TEST(Pack, AtlasAbove4096Fails) {
  for (const Sizes s : {Sizes{1, 4097}, Sizes{4097, 1}}) {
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
