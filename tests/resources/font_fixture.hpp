// The test font (tests/fixtures/DejaVuSerifCondensed.ttf), built into the test binary so that native
// and Wine runs read the same bytes without looking for files.
#pragma once

#include <cstdint>
#include <span>

namespace vondrel::test {

std::span<const uint8_t> TestFontBytes();

}  // namespace vondrel::test
