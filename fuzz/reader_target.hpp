// What every fuzz target does with one input: hand the bytes to one reader. The reader's own error
// (a raised Error) is the right answer to bad bytes; a crash, a sanitizer report, another exception,
// a hang or runaway memory is a finding that libFuzzer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/errors.hpp"
#include "core/stream.hpp"

namespace vondrel::fuzz {

template <class Read>
int ReadOrRefuse(const uint8_t* data, size_t size, Read read) {
  try {
    read(std::span<const uint8_t>(data, size));
  } catch (const Error&) {
    // the reader refused the bytes: fine
  }
  return 0;
}

inline std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace vondrel::fuzz
