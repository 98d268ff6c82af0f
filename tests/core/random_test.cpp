/*
 * Checks the seeded generator Random and the process-wide one. Every draw stays inside its
 * requested bounds, and integer draws reach each value of a small range. Equal seeds give equal
 * sequences and different seeds different ones. Over many samples gauss matches its requested mean
 * and deviation, and shuffle permutes items without losing or duplicating any.
 */
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace vondrel {
namespace {

TEST(Random, SeededRunsStayInTheirRanges) {
  Random r(42);
  // One flag per value of integer(-3, 3); k + 3 maps -3..3 to indexes 0..6, so all seven must be
  // set after 10000 draws.
  bool seen[7] = {};
  for (int i = 0; i < 10000; ++i) {
    double a = r.uniform(6.283185307179586);
    EXPECT_TRUE(a >= 0.0 && a <= 6.283185307179586) << a;
    double b = r.uniform(0.05, 0.13);
    EXPECT_TRUE(b >= 0.05 && b <= 0.13) << b;
    double u = r.unit();
    EXPECT_TRUE(u >= 0.0 && u < 1.0) << u;
    int64_t k = r.integer(-3, 3);
    // ASSERT rather than EXPECT, because a k outside -3..3 would index seen outside its seven
    // slots.
    ASSERT_TRUE(k >= -3 && k <= 3) << k;
    seen[k + 3] = true;
  }
  EXPECT_TRUE(std::all_of(std::begin(seen), std::end(seen), [](bool s) { return s; }));
  // A range holding a single value must return that value.
  EXPECT_EQ(r.integer(5, 5), 5);
  r.integer(INT64_MIN, INT64_MAX);  // the full range has no count that fits; it must not trap

  Random same(42), other(43);
  Random again(42);
  EXPECT_EQ(same.next(), again.next());
  EXPECT_NE(Random(42).next(), other.next());
}

TEST(Random, GaussHasItsMeanAndDeviation) {
  Random r(7);
  const int n = 20000;
  double sum = 0, squares = 0;
  for (int i = 0; i < n; ++i) {
    double g = r.gauss(15, 5);  // the enemy's roar interval
    ASSERT_TRUE(std::isfinite(g));
    sum += g;
    squares += g * g;
  }
  double mean = sum / n;
  // Population deviation as the square root of the mean of squares minus the squared mean.
  double deviation = std::sqrt(squares / n - mean * mean);
  EXPECT_NEAR(mean, 15.0, 0.15);
  EXPECT_NEAR(deviation, 5.0, 0.15);
}

TEST(Random, ShuffleIsAPermutation) {
  std::vector<int> items(300);
  std::iota(items.begin(), items.end(), 0);
  Random r(1);
  std::vector<int> shuffled = items;
  r.shuffle(std::span(shuffled));
  // With 300 items an unchanged order is practically impossible, so equality would mean shuffle
  // did nothing.
  EXPECT_NE(shuffled, items);
  std::vector<int> sorted = shuffled;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, items);

  // The process-wide generator, seeded from the system, as the game uses it.
  Randomize();
  std::vector<float> glow = {0.0f, 0.0f, 0.05f, 0.05f, 0.3f, 0.3f};
  Shuffle(glow);
  std::sort(glow.begin(), glow.end());
  // Sorting back must restore the same multiset, duplicates included.
  EXPECT_EQ(glow, (std::vector<float>{0.0f, 0.0f, 0.05f, 0.05f, 0.3f, 0.3f}));
  EXPECT_NE(Random::FromSystem().next(), Random::FromSystem().next());
}

}  // namespace
}  // namespace vondrel
