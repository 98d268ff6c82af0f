// The allocation meter: glibc's malloc family replaced by counting wrappers around glibc's own
// (__libc_malloc and the rest), in every build but the two its header names.
#include "support/allocation_meter.hpp"
#include "support/cpu_clock.hpp"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VONDREL_NO_ALLOCATION_METER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(_WIN32)
#define VONDREL_NO_ALLOCATION_METER
#endif
#if !defined(VONDREL_NO_ALLOCATION_METER) && !defined(__GLIBC__)
#error "the allocation meter wraps glibc's malloc: leave it out of this build above, saying why"
#endif

#ifndef VONDREL_NO_ALLOCATION_METER

#include <malloc.h>

#include <atomic>
#include <cerrno>

extern "C" {
// glibc's own allocator entry points; the wrappers below call these, not malloc and free, so they
// do not call themselves.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

// held is the usable bytes allocated and not yet freed; peak is the most held has reached since
// the last PeakAllocation reset it.
std::atomic<int64_t> held{0};
std::atomic<int64_t> peak{0};

// On failure compare_exchange_weak reloads seen, so the loop stops once peak is at least value.
// With peak 100 and value 150 it stores 150; if another thread stores 200 first, seen becomes 200
// and the loop ends.
void raisePeak(int64_t value) {
  int64_t seen = peak.load(std::memory_order_relaxed);
  while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

// Counts the block's usable size, which is at least the request. A null block from a failed
// allocation adds nothing.
void* counted(void* block) {
  if (block != nullptr) {
    const auto size = int64_t(malloc_usable_size(block));
    // fetch_add returns the total before this block, so adding size gives the total after it.
    raisePeak(held.fetch_add(size) + size);
  }
  return block;
}

}  // namespace

extern "C" {

void* malloc(size_t size) { return counted(__libc_malloc(size)); }

void* calloc(size_t count, size_t size) { return counted(__libc_calloc(count, size)); }

void* memalign(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }

// aligned_alloc and posix_memalign go through the memalign wrapper, so each block is counted
// exactly once.
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** result, size_t alignment, size_t size) {
  void* block = memalign(alignment, size);
  // Failure is reported as an error code, and *result is left untouched.
  if (block == nullptr) return ENOMEM;
  *result = block;
  return 0;
}

void free(void* block) {
  // Subtracts the same usable size that counted added for this block.
  if (block != nullptr) held.fetch_sub(int64_t(malloc_usable_size(block)));
  __libc_free(block);
}

void* realloc(void* block, size_t size) {
  // These two cases go through the wrappers, so their blocks are counted as malloc and free count
  // them.
  if (block == nullptr) return malloc(size);
  if (size == 0) {
    free(block);
    return nullptr;
  }
  // Read before the call, since the old block may be gone afterwards.
  const auto old = int64_t(malloc_usable_size(block));
  // Counted as if the block moved: old and new held together for a moment, as a copying allocator does.
  raisePeak(held.load() + int64_t(size));
  void* moved = __libc_realloc(block, size);
  // On failure the old block stays and held is unchanged; on success only the difference counts,
  // e.g. usable 32 growing to 64 adds 32.
  if (moved != nullptr) held.fetch_add(int64_t(malloc_usable_size(moved)) - old);
  return moved;
}

}  // extern "C"

namespace vondrel::test {

bool AllocationMeterBuilt() { return true; }

// Resets the shared peak to what is held now, so the peak measures only from here; two live meters
// share that one peak.
PeakAllocation::PeakAllocation() : base_(uint64_t(held.load())) { peak.store(held.load()); }

uint64_t PeakAllocation::bytes() const {
  const int64_t top = peak.load();
  // With base 1,000 and peak 5,000 this gives 4,000; a peak never above base gives 0.
  return top > int64_t(base_) ? uint64_t(top) - base_ : 0;
}

}  // namespace vondrel::test

#else

namespace vondrel::test {

bool AllocationMeterBuilt() { return false; }

// Without the meter base_ is 0 and bytes returns it, so every measurement reads 0.
PeakAllocation::PeakAllocation() : base_(0) {}

uint64_t PeakAllocation::bytes() const { return base_; }

}  // namespace vondrel::test

#endif

namespace vondrel::test {

Measured Measure(const std::function<void()>& body) {
  // Made before the body runs, so the peak covers the body alone.
  const PeakAllocation peak;
  const double seconds = CpuSecondsOf(body);
  return {seconds, peak.bytes()};
}

::testing::AssertionResult AllocationMeterSeesAKnownBlock() {
  constexpr size_t BLOCK = MiB;
  // Held through volatile pointers, so that no optimiser drops the pair of calls.
  const uint64_t byMalloc = Measure([] {
                              void* volatile block = std::malloc(BLOCK);
                              std::free(block);
                            }).peakBytes;
  const uint64_t byNew = Measure([] {
                           void* volatile block = ::operator new(BLOCK);
                           ::operator delete(block);
                         }).peakBytes;
  // A working meter counts at least BLOCK for each, since a usable size is never below the
  // request.
  if (byMalloc >= BLOCK && byNew >= BLOCK) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the allocation meter counts nothing: a block of " << BLOCK
                                       << " bytes showed as " << byMalloc << " (malloc) and " << byNew
                                       << " (operator new)";
}

}  // namespace vondrel::test
