// PNG decoding for the Windows build, which has no lodepng (none is packaged for mingw): stb_image,
// asked for 8-bit RGBA, converts every colour type and bit depth as lodepng_decode32 does (16-bit
// channels keep their high byte; palette and tRNS transparency become alpha).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <climits>
#include <cstring>
#include <memory>

#include "resources/png_decoder.hpp"

namespace vondrel {

Image<RGBAPixel> DecodePNG(std::span<const uint8_t> encoded) {
  if (encoded.empty() || encoded.size() > INT_MAX) return nullptr;
  int width = 0, height = 0, channels = 0;
  stbi_uc* rgba = stbi_load_from_memory(encoded.data(), static_cast<int>(encoded.size()), &width, &height,
                                        &channels, 4);
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> owner(rgba, &stbi_image_free);
  if (rgba == nullptr) return nullptr;
  Image<RGBAPixel> image = NewImage<RGBAPixel>(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  std::memcpy(image->imagedata.data(), rgba, image->imagedata.size() * sizeof(RGBAPixel));
  return image;
}

}  // namespace vondrel
