// The seam between the PNG reader and the PNG library. The native build decodes with lodepng; the
// Windows build has no lodepng (none is packaged for mingw), so there the decoder raises an
// "Exception" that says so.
#pragma once

#include <cstdint>
#include <span>

#include "core/imagetypes.hpp"

namespace vondrel {

// The picture as 8-bit RGBA rows from the top; null when the bytes are no PNG the library can decode.
Image<RGBAPixel> DecodePNG(std::span<const uint8_t> encoded);

}  // namespace vondrel
