// Fixture files compiled into a test binary (by embed_files.cmake, through vondrel_embed_files in
// tests/CMakeLists.txt), so that a test finds them natively and under Wine without any path.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vondrel::test {

struct EmbeddedFile {
  std::string_view name;  // the file's base name
  std::span<const uint8_t> bytes;
};

// Every file embedded into this binary.
std::span<const EmbeddedFile> EmbeddedFiles();

// The bytes of the named file; a name that was not embedded fails the test and gives no bytes.
inline std::span<const uint8_t> Fixture(std::string_view name) {
  for (const EmbeddedFile& file : EmbeddedFiles())
    if (file.name == name) return file.bytes;
  ADD_FAILURE() << "no embedded fixture " << name;
  return {};
}

}  // namespace vondrel::test
