// The bytes a test binary holds through malloc (and so through operator new and the C libraries it
// calls) and their peak, for tests of the readers' memory bounds. The meter replaces malloc, which
// glibc lets a program do. It is left out on purpose in two builds, where memory checks are skipped,
// saying so: under AddressSanitizer, whose own allocator replaces malloc, and on Windows, whose C
// runtime has no entry points like glibc's __libc_malloc for a replacement to call. Everywhere else
// it is built (a build that has neither reason and no glibc stops at compile time), and every test
// that relies on it makes it prove itself first.
//
// Link allocation_meter.cpp only into binaries whose tests use it: it takes over every allocation.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "support/sanitizer.hpp"

namespace vondrel::test {

// Whether this binary has the meter; a constant of the build.
bool AllocationMeterBuilt();

// The meter's positive control: a known block, taken with malloc and again with operator new, shows
// in the peak at its size. A meter that counts nothing (a wrapper that stopped counting, a link in
// which the C library's malloc wins) raises no error of its own: this is where it shows.
::testing::AssertionResult AllocationMeterSeesAKnownBlock();

// Skips the calling test, saying why, where the meter is not built; where it is, fails the test
// unless the meter sees a known block. Memory checks come after it, so that they never pass on a
// meter that counts nothing.
#define VONDREL_SKIP_WITHOUT_ALLOCATION_METER()                                  \
  do {                                                                           \
    if (!::vondrel::test::AllocationMeterBuilt())                                \
      GTEST_SKIP() << "memory not measured: this build has no allocation meter"; \
    ASSERT_TRUE(::vondrel::test::AllocationMeterSeesAKnownBlock());              \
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
// is not built).
struct Measured {
  double seconds = 0;
  uint64_t peakBytes = 0;
};
Measured Measure(const std::function<void()>& body);

}  // namespace vondrel::test
