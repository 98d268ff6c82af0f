// The random generator: xoshiro256** (fast, 256 bits of state, no heap), seeded once from the
// operating system's cryptographic source, with uniform and normally distributed floats, integers in
// a range and the shuffle of a list.
//
// `Random` is a plain value: tests seed their own. The game uses the process-wide generator through
// the free functions below, from the main thread only (the audio thread draws no numbers); until
// Randomize is called it runs from a fixed seed.
#pragma once

#include <cstdint>
#include <iterator>
#include <span>
#include <utility>

namespace vondrel {

class Random {
 public:
  // The same seed gives the same sequence.
  constexpr explicit Random(uint64_t seed = 0) {
    for (uint64_t& s : state_) s = splitMix(seed);
  }
  // Seeded from the operating system's cryptographic source; "OSError" when that fails.
  static Random FromSystem();

  // 64 uniformly distributed bits.
  uint64_t next() noexcept {
    uint64_t* s = state_;
    uint64_t result = rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
  }

  // A uniform float64 in [0, 1).
  double unit() noexcept { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // A uniform value between lo and hi (either may be the larger), both ends included.
  double uniform(double lo, double hi) noexcept;
  // A uniform value between 0 and max.
  double uniform(double max) noexcept { return uniform(0.0, max); }
  // A uniform integer in lo..hi, both included, without modulo bias; lo > hi gives lo.
  int64_t integer(int64_t lo, int64_t hi) noexcept;
  // A normally distributed value of the given mean and standard deviation.
  double gauss(double mean = 0.0, double deviation = 1.0) noexcept;

  // Puts the elements in a uniformly random order (Fisher-Yates).
  template <class T>
  void shuffle(std::span<T> items) noexcept {
    for (size_t i = items.size(); i > 1; --i) {
      size_t j = static_cast<size_t>(integer(0, static_cast<int64_t>(i - 1)));
      using std::swap;
      swap(items[i - 1], items[j]);
    }
  }

 private:
  // splitmix64: spreads one 64-bit seed over the state, which is then never all zero.
  static constexpr uint64_t splitMix(uint64_t& x) noexcept {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  static constexpr uint64_t rotl(uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }

  uint64_t state_[4] = {};
};

// >>process-wide generator (main thread only)

// Seeds the process-wide generator from the operating system.
void Randomize();
Random& GlobalRandom();

inline double Rand(double max) { return GlobalRandom().uniform(max); }
inline double Rand(double lo, double hi) { return GlobalRandom().uniform(lo, hi); }
inline int64_t RandInt(int64_t lo, int64_t hi) { return GlobalRandom().integer(lo, hi); }
inline double Gauss(double mean = 0.0, double deviation = 1.0) { return GlobalRandom().gauss(mean, deviation); }
template <class Container>
void Shuffle(Container& items) {
  GlobalRandom().shuffle(std::span(std::data(items), std::size(items)));
}

}  // namespace vondrel
