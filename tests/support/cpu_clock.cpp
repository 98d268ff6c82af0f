/*
 * Reads the calling thread's CPU time from the platform, kernel plus user time from GetThreadTimes
 * on Windows and the per-thread CPU clock elsewhere, in seconds.
 */
#include "support/cpu_clock.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

#include <cstdint>

namespace vondrel::test {

double ThreadCpuSeconds() {
#ifdef _WIN32
  FILETIME creation, exit, kernel, user;
  GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user);
  // Joins the two 32-bit halves into one 64-bit tick count.
  const auto ticks = [](FILETIME t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return double(ticks(kernel) + ticks(user)) * 1e-7;  // 100 ns ticks
#else
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
#endif
}

}  // namespace vondrel::test
