// PNG decoding with lodepng on both platforms (Debian's package on Linux, its C source compiled into
// the Windows build). Kept apart from the image readers so that lodepng's large C++ header stays in
// one file.
#pragma once

#include <cstdint>
#include <span>

#include "core/imagetypes.hpp"

namespace vondrel {

// The picture as 8-bit RGBA rows from the top; null when the bytes are no PNG the library can decode.
Image<RGBAPixel> DecodePNG(std::span<const uint8_t> encoded);

}  // namespace vondrel
