// Image readers: an encoded picture in a Stream to an Image of RGBAPixel, rows from the top.
//
// ReadPNG hands the bytes to the PNG decoder (png_decoder.hpp); ReadBMP reads Windows bitmaps with the
// BITMAPV5 header, 24 or 32 bits per pixel, uncompressed or with colour masks, by hand. Palettes,
// other headers, run-length compression and the alpha mask are not read. Nothing is kept between calls.
#pragma once

#include "core/imagetypes.hpp"
#include "core/stream.hpp"

namespace vondrel {

// Decodes the rest of the stream as one PNG of any colour type and bit depth.
Image<RGBAPixel> ReadPNG(Stream& stream);

// Decodes one bitmap from the stream's position; its pixel data offset is an absolute stream position.
Image<RGBAPixel> ReadBMP(Stream& stream);

}  // namespace vondrel
