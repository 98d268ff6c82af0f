// PNG decoding with lodepng, which converts every colour type and bit depth to 8-bit RGBA and
// refuses a file whose chunk or zlib checksums do not match.
#include <lodepng.h>  // lodepng_decode32; its symbols are C++ ones, so it is included from C++

#include <cstdlib>
#include <cstring>
#include <memory>

#include "resources/png_decoder.hpp"

namespace vondrel {

Image<RGBAPixel> DecodePNG(std::span<const uint8_t> encoded) {
  unsigned char* rgba = nullptr;
  unsigned width = 0, height = 0;
  const unsigned result = lodepng_decode32(&rgba, &width, &height, encoded.data(), encoded.size());
  // lodepng allocates with malloc: release with free on every path.
  std::unique_ptr<unsigned char, decltype(&std::free)> owner(rgba, &std::free);
  if (result != 0 || rgba == nullptr) return nullptr;
  Image<RGBAPixel> image = NewImage<RGBAPixel>(width, height);
  std::memcpy(image->imagedata.data(), rgba, image->imagedata.size() * sizeof(RGBAPixel));
  return image;
}

}  // namespace vondrel
