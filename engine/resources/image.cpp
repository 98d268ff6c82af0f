// Image readers: PNG through the decoder seam, BMP (BITMAPV5 header) by hand. Every number of a
// bitmap is little-endian; a stream that ends early raises the stream's read error.
#include "resources/image.hpp"

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "core/errors.hpp"
#include "resources/png_decoder.hpp"

namespace vondrel {

// >>png

Image<RGBAPixel> ReadPNG(Stream& stream, const PixelAllowance& allow) {
  auto check = [&](uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint64_t inflatedBytes) {
    const uint64_t pixels = uint64_t{width} * height;
    if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE || pixels > MAX_PNG_PIXELS ||
        (pixels * bitsPerPixel + 7) / 8 > MAX_PNG_BYTES)
      RaiseException("Cannot load a PNG image of " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels of " + std::to_string(bitsPerPixel) + " bits: at most " +
                     std::to_string(MAX_IMAGE_SIDE) + " on a side, " + std::to_string(MAX_PNG_PIXELS) + " pixels and " +
                     std::to_string(MAX_PNG_BYTES) + " bytes");
    if (allow) allow({width, height, inflatedBytes});
  };
  Image<RGBAPixel> image = DecodePNG(stream.readRest(), check);
  if (!image) RaiseException("An error occured while loading PNG file");
  return image;
}

// >>bmp

namespace {

constexpr uint32_t BITMAPV5_HEADER_SIZE = 124;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
// Bytes of the DIB header up to and including the three colour masks; the rest is skipped.
constexpr size_t HEADER_THROUGH_MASKS = 52;

struct DibHeader {
  int32_t width = 0;
  int32_t height = 0;  // negative: the top row comes first
  uint16_t colorPlanes = 0;
  uint16_t bitsPerPixel = 0;
  uint32_t compression = 0;
  uint32_t redMask = 0, greenMask = 0, blueMask = 0;
};

// The masked bits of a word moved down to bit 0, low 8 bits kept; a zero mask gives 0.
uint8_t maskedChannel(uint32_t word, uint32_t mask) {
  if (mask == 0) return 0;
  return static_cast<uint8_t>((word & mask) >> std::countr_zero(mask));
}

uint32_t wordAt(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

DibHeader readDibHeader(Stream& stream) {
  if (stream.read<uint32_t>() != BITMAPV5_HEADER_SIZE) RaiseException("Cannot open image, only BITMAPV5 supported");
  DibHeader h;
  h.width = stream.read<int32_t>();
  h.height = stream.read<int32_t>();
  h.colorPlanes = stream.read<uint16_t>();
  Assert(h.colorPlanes == 1, {"image", 62, 3}, "dibHeader.colorPlanes == 1");
  h.bitsPerPixel = stream.read<uint16_t>();
  if (h.bitsPerPixel != 24 && h.bitsPerPixel != 32)
    RaiseException("Cannot open image, only depth of 24 and 32 supported");
  h.compression = stream.read<uint32_t>();
  if (h.compression != BI_RGB && h.compression != BI_BITFIELDS)
    RaiseException("Cannot open image, only BI_RGB and BI_BITFIELDS are supported compressions");
  // Masks are words of 32-bit pixels; with 24 bits a word would reach into the next pixel and past
  // the row, so such files (outside the published format) are refused.
  if (h.compression == BI_BITFIELDS && h.bitsPerPixel != 32)
    RaiseException("Cannot open image, BI_BITFIELDS is supported only with a depth of 32");
  stream.readSpan(5 * sizeof(uint32_t));  // image size, resolutions, colours used and important
  h.redMask = stream.read<uint32_t>();
  h.greenMask = stream.read<uint32_t>();
  h.blueMask = stream.read<uint32_t>();
  if (h.compression != BI_BITFIELDS) h.redMask = h.greenMask = h.blueMask = 0;
  stream.readSpan(BITMAPV5_HEADER_SIZE - HEADER_THROUGH_MASKS);  // alpha mask and colour space: not used
  return h;
}

int32_t checkedMul(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) RaiseOverflow();
  return r;
}

}  // namespace

Image<RGBAPixel> ReadBMP(Stream& stream, const PixelAllowance& allow) {
  char magic[2];
  stream.readBytes(magic, 2);
  stream.read<uint32_t>();  // file size
  stream.read<uint16_t>();  // reserved
  stream.read<uint16_t>();
  const uint32_t pixelDataOffset = stream.read<uint32_t>();
  if (magic[0] != 'B' || magic[1] != 'M')
    RaiseException("Cannot open image, invalid magic bytes (is this really a BMP bitmap?)");

  const DibHeader h = readDibHeader(stream);
  stream.setPosition(pixelDataOffset);

  const int32_t bytesPerPixel = h.bitsPerPixel / 8;
  if (h.height == std::numeric_limits<int32_t>::min()) RaiseOverflow();
  const int32_t rows = h.height < 0 ? -h.height : h.height;
  const int32_t rowSize = checkedMul(h.width, bytesPerPixel);
  const int32_t pixelCount = checkedMul(h.width, rows);
  if (pixelCount < 0) RaiseRangeError(pixelCount, 0, std::numeric_limits<int64_t>::max());
  const int32_t padding = (4 - rowSize % 4) % 4;
  // NewImage refuses a side of 0; asked here, before the row loop, which would otherwise run up to
  // 2^31 empty rows first.
  if (h.width == 0 || rows == 0) NewImage<RGBAPixel>(static_cast<uint32_t>(h.width), static_cast<uint32_t>(rows));

  // A short file fails before the pixel list is made, not after a huge allocation: every row is
  // read, and the padding between rows is skipped.
  const uint64_t needed = uint64_t(rows) * uint64_t(rowSize) + (rows > 0 ? uint64_t(rows - 1) * uint64_t(padding) : 0);
  if (needed > stream.remaining()) RaiseStreamReadError();

  if (allow) allow({static_cast<uint32_t>(h.width), static_cast<uint32_t>(rows), 0});

  // The rows are written into the image itself: no second list of pixels.
  Image<RGBAPixel> image = NewImage<RGBAPixel>(static_cast<uint32_t>(h.width), static_cast<uint32_t>(rows));
  RGBAPixel* const pixels = image->imagedata.data();
  const size_t width = static_cast<size_t>(h.width);
  for (int32_t i = 0; i < rows; ++i) {
    const size_t row = static_cast<size_t>(h.height < 0 ? i : rows - 1 - i);
    const uint8_t* p = stream.readSpan(static_cast<size_t>(rowSize)).data();
    RGBAPixel* out = pixels + row * width;
    for (size_t x = 0; x < width; ++x, p += bytesPerPixel) {
      RGBAPixel pixel{0, 0, 0, 255};
      if (h.compression == BI_RGB) {
        pixel.r = p[2];
        pixel.g = p[1];
        pixel.b = p[0];
      } else {
        const uint32_t word = wordAt(p);
        pixel.r = maskedChannel(word, h.redMask);
        pixel.g = maskedChannel(word, h.greenMask);
        pixel.b = maskedChannel(word, h.blueMask);
      }
      out[x] = pixel;
    }
    stream.skip(static_cast<size_t>(padding));
  }
  return image;
}

}  // namespace vondrel
