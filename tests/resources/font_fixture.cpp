// Embeds the test font with the assembler's .incbin; the build passes the file's absolute path.
#include "resources/font_fixture.hpp"

#ifndef VONDREL_TEST_FONT
#error "VONDREL_TEST_FONT must name the test font file"
#endif

#ifdef _WIN32
#define VONDREL_RODATA ".section .rdata,\"dr\"\n"
#else
#define VONDREL_RODATA ".section .rodata\n"
#endif

asm(VONDREL_RODATA
    ".balign 16\n"
    "vondrel_test_font_begin:\n"
    ".incbin \"" VONDREL_TEST_FONT "\"\n"
    "vondrel_test_font_end:\n"
    ".text\n");

extern "C" const uint8_t vondrel_test_font_begin[];
extern "C" const uint8_t vondrel_test_font_end[];

namespace vondrel::test {

std::span<const uint8_t> TestFontBytes() {
  return {vondrel_test_font_begin, static_cast<size_t>(vondrel_test_font_end - vondrel_test_font_begin)};
}

}  // namespace vondrel::test
