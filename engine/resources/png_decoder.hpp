// PNG decoding with lodepng on both platforms (Debian's package on Linux, its C source compiled into
// the Windows build). Kept apart from the image readers so that lodepng's large C++ header stays in
// one file.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/imagetypes.hpp"

namespace vondrel {

// Called with the picture's size and bits per pixel (in the file's own format) once its header is
// read, before any memory is taken for its pixels; it raises to refuse the picture.
using PNGSizeCheck = std::function<void(uint32_t width, uint32_t height, uint32_t bitsPerPixel)>;

// The picture as 8-bit RGBA rows from the top; null when the bytes are no PNG the library can decode.
// The pixels are converted from the file's format straight into the image: one RGBA buffer, never a
// second copy of it.
Image<RGBAPixel> DecodePNG(std::span<const uint8_t> encoded, const PNGSizeCheck& check);

}  // namespace vondrel
