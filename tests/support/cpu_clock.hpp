// The calling thread's CPU time, for time budgets in tests. Unlike the wall clock it does not run
// while the thread waits for a core, so a machine busy with other work cannot fail a budget; a
// budget measured this way still catches work that grows past it.
#pragma once

namespace vondrel::test {

// Seconds of CPU the calling thread has used (user and kernel), from an arbitrary origin.
double ThreadCpuSeconds();

// The CPU seconds the calling thread spends in body.
template <class Body>
double CpuSecondsOf(Body&& body) {
  const double start = ThreadCpuSeconds();
  body();
  return ThreadCpuSeconds() - start;
}

}  // namespace vondrel::test
