// Image readers: an encoded picture in a Stream to an Image of RGBAPixel, rows from the top.
//
// ReadPNG hands the bytes to the PNG decoder (png_decoder.hpp); ReadBMP reads Windows bitmaps with the
// BITMAPV5 header, 24 or 32 bits per pixel, uncompressed or with colour masks, by hand. Palettes,
// other headers, run-length compression and the alpha mask are not read. Nothing is kept between calls.
//
// Limits (an "Exception" refuses the picture before memory is taken for its pixels):
// - PNG, from its header: at most MAX_IMAGE_SIDE pixels on a side, MAX_PNG_PIXELS pixels (2048 x 2048)
//   and MAX_PNG_BYTES of pixels in the file's own format (so a picture of 16-bit RGBA holds at most
//   half as many pixels). Its image data may not inflate past what that size needs. Decoding then
//   holds about 40 MiB at most (the library's inflated rows, half again as large as the pixels
//   once complete, with the unfiltered pixels) and took 0.35 s here; a 4096 x 4096 picture took more
//   than a second, mostly in taking fresh memory. Colour profiles (iCCP) are never inflated: a file
//   may hold one, which is left out, and one with two is refused as a broken PNG.
// - BMP: no limit of its own. Every row must be in the stream before the pixels are allocated, so a
//   bitmap's pixels take at most 4/3 of its bytes.
#pragma once

#include <cstdint>
#include <functional>

#include "core/imagetypes.hpp"
#include "core/stream.hpp"

namespace vondrel {

inline constexpr uint32_t MAX_IMAGE_SIDE = 16384;  // what GPUs commonly take
inline constexpr uint64_t MAX_PNG_PIXELS = 2048 * 2048;
inline constexpr uint64_t MAX_PNG_BYTES = 16 << 20;

// What a decode is about to make and do, known from the picture's header.
struct DecodeCost {
  uint32_t width = 0, height = 0;  // the result takes width x height RGBA pixels
  uint64_t inflatedBytes = 0;      // what the decoder inflates on the way (PNG: the filtered rows)
};

// Called with a picture's cost after the reader's own checks, before its pixels are allocated; it
// raises to refuse the picture (the model reader charges the cost to its bounds).
using PixelAllowance = std::function<void(const DecodeCost& cost)>;

// Decodes the rest of the stream as one PNG of any colour type and bit depth.
Image<RGBAPixel> ReadPNG(Stream& stream, const PixelAllowance& allow = {});

// Decodes one bitmap from the stream's position; its pixel data offset is an absolute stream position.
Image<RGBAPixel> ReadBMP(Stream& stream, const PixelAllowance& allow = {});

}  // namespace vondrel
