// The bytes a test binary holds through malloc (and so through operator new and the C libraries it
// calls) and their peak, for tests of the readers' memory bounds. The meter replaces malloc, which
// glibc lets a program do; under AddressSanitizer (which replaces it itself) and on Windows it is
// left out, AllocationMeterWorks() is false and tests skip what they would measure.
//
// Link allocation_meter.cpp only into binaries whose tests use it: it takes over every allocation.
#pragma once

#include <cstdint>
#include <functional>

#include "support/sanitizer.hpp"

namespace vondrel::test {

bool AllocationMeterWorks();

// Ends the calling test as skipped, saying why, where the meter does not work. Memory checks come
// after it, so that they never pass on a meter that counts nothing.
#define VONDREL_SKIP_WITHOUT_ALLOCATION_METER()                                                        \
  do {                                                                                                 \
    if (!::vondrel::test::AllocationMeterWorks())                                                      \
      GTEST_SKIP() << "memory not measured: the allocation meter does not work in this build";         \
  } while (false)

// How much slower the sanitizer build runs the readers' timed cases than the unoptimised build they
// are measured in: up to 2.2 times (a PNG decode at the limit, whose memory AddressSanitizer maps and
// poisons afresh). Limits of cases that take as long multiply by it.
inline constexpr double SANITIZER_SLOWDOWN = UNDER_ADDRESS_SANITIZER ? 2.5 : 1.0;

// The 1 s a read may take in the release build: the budget of benchmarks and of scripts/fuzz's
// timeout, not a limit for ctest (a timed test states its own, measured in the build it runs in).
// Under AddressSanitizer every access is checked and every allocation guarded, which makes these
// reads several times slower than the build the budget is for; there it is four times as long.
inline constexpr double READ_SECONDS = UNDER_ADDRESS_SANITIZER ? 4.0 : 1.0;

// The most bytes held at once since construction, above what was held then. Counted as the
// allocator hands them out (usable sizes); a moved realloc counts old and new block together.
class PeakAllocation {
 public:
  PeakAllocation();
  uint64_t bytes() const;

 private:
  uint64_t base_;
};

inline constexpr uint64_t MiB = uint64_t{1} << 20;

// The calling thread's CPU time a body took and the most memory it held at once (0 where the meter
// does not work).
struct Measured {
  double seconds = 0;
  uint64_t peakBytes = 0;
};
Measured Measure(const std::function<void()>& body);

}  // namespace vondrel::test
