// Seeding, ranges and the normal distribution of the random generator.
#include "core/random.hpp"

#include <cmath>
#include <numbers>

#include "core/os.hpp"  // Required for: CryptoRandomBytes

namespace vondrel {

namespace {

// Constant-initialised: usable before any start-up step runs.
constinit Random global{0};

}  // namespace

Random Random::FromSystem() {
  uint64_t seed[4];
  os::CryptoRandomBytes(seed, sizeof seed);
  Random r;
  // Mixed once more so that even an all-zero answer gives a working state.
  uint64_t x = 0;
  for (int i = 0; i < 4; ++i) r.state_[i] = seed[i] ^ splitMix(x);
  return r;
}

double Random::uniform(double lo, double hi) noexcept {
  double u = static_cast<double>(next() >> 11) * (1.0 / static_cast<double>((1ull << 53) - 1));  // [0, 1]
  return lo + (hi - lo) * u;
}

int64_t Random::integer(int64_t lo, int64_t hi) noexcept {
  if (lo >= hi) return lo;
  uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);  // count - 1
  if (span == UINT64_MAX) return static_cast<int64_t>(next());
  uint64_t count = span + 1;
  // Lemire's multiply-and-reject: the high half of x * count is uniform once the low half is
  // outside the biased zone.
  unsigned __int128 m = static_cast<unsigned __int128>(next()) * count;
  uint64_t low = static_cast<uint64_t>(m);
  if (low < count) {
    uint64_t threshold = (0 - count) % count;
    while (low < threshold) {
      m = static_cast<unsigned __int128>(next()) * count;
      low = static_cast<uint64_t>(m);
    }
  }
  return static_cast<int64_t>(static_cast<uint64_t>(lo) + static_cast<uint64_t>(m >> 64));
}

double Random::gauss(double mean, double deviation) noexcept {
  // Box-Muller with u1 in (0, 1] so that the logarithm is finite.
  double u1 = 1.0 - unit();
  double u2 = unit();
  double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
  return mean + deviation * z;
}

void Randomize() { global = Random::FromSystem(); }

Random& GlobalRandom() { return global; }

}  // namespace vondrel
