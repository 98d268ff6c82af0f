# Script step of vondrel_shaders: wraps glslc's word list (-mfmt=num) into a C++ header.
# Arguments: WORDS (glslc output), HEADER (file to write), SYMBOL, NAMESPACE, SOURCE (for the comment).
file(READ "${WORDS}" words)
string(STRIP "${words}" words)
if(words STREQUAL "")
  message(FATAL_ERROR "glslc produced no SPIR-V words for ${SOURCE}")
endif()
string(REGEX REPLACE "[\r\n]+" "\n    " words "${words}")
file(WRITE "${HEADER}.tmp"
"// Generated from ${SOURCE} by glslc at build time; do not edit.
#pragma once

#include <cstdint>

namespace ${NAMESPACE} {

inline constexpr uint32_t ${SYMBOL}[] = {
    ${words}
};

}  // namespace ${NAMESPACE}
")
file(RENAME "${HEADER}.tmp" "${HEADER}")
