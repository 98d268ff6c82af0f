// PNG decoding with lodepng on both platforms (Debian's package on Linux, its C source compiled into
// the Windows build). Kept apart from the image readers so that lodepng's large C++ header stays in
// one file.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/imagetypes.hpp"

namespace vondrel {

// Called with the picture's size, its bits per pixel (in the file's own format) and the bytes its
// image data inflates to once its header is read, before any memory is taken for its pixels; it
// raises to refuse the picture.
using PNGSizeCheck =
    std::function<void(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint64_t inflatedBytes)>;

// The picture as 8-bit RGBA rows from the top; null when the bytes are no PNG the library can decode,
// or hold more than one colour profile (iCCP chunk). The one profile a file may hold is left out of
// the decode, never inflated: the engine does not use colour profiles. The pixels are converted from
// the file's format straight into the image: one RGBA buffer, never a second copy of it.
Image<RGBAPixel> DecodePNG(std::span<const uint8_t> encoded, const PNGSizeCheck& check);

}  // namespace vondrel
