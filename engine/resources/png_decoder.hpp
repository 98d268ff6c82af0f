// The seam between the PNG reader and the PNG library: lodepng natively; stb_image in the Windows
// build, which has no lodepng. Both give the same 8-bit RGBA pixels.
#pragma once

#include <cstdint>
#include <span>

#include "core/imagetypes.hpp"

namespace vondrel {

// The picture as 8-bit RGBA rows from the top; null when the bytes are no PNG the library can decode.
Image<RGBAPixel> DecodePNG(std::span<const uint8_t> encoded);

}  // namespace vondrel
