// Building blocks of shader configurations in tests: attributes by name and type, and compiled SPIR-V
// arrays as the word lists a configuration holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/gpu_types.hpp"

namespace vondrel::test {

inline ShaderAttribute Attribute(std::string name, DataType type, bool perInstance = false, uint32_t arrayCount = 0,
                                 MemoryPerformanceHint hint = MemoryPerformanceHint::PreferFastRead) {
  ShaderAttribute a;
  a.name = std::move(name);
  a.theType = type;
  a.perInstance = perInstance;
  a.arrayCount = arrayCount;
  a.memoryPerformanceHint = hint;
  return a;
}

template <size_t N>
std::vector<uint32_t> Words(const uint32_t (&spirv)[N]) {
  return std::vector<uint32_t>(std::begin(spirv), std::end(spirv));
}

}  // namespace vondrel::test
