// Images, textures and the built-in textures.
#include "core/imagetypes.hpp"

#include <cstdint>

#include "core/color.hpp"
#include "core/errors.hpp"
#include "core/strformat.hpp"

namespace vondrel {

// >>state

Texture INVALID_TEXTURE;
// Both built-in textures start as default-constructed colour textures without an image;
// InitImageTypes replaces them at start-up.
Texture EMPTY_TEXTURE;

// >>start-up

void InitImageTypes() {
  // Each array holds exactly one pixel, so its span length matches the 1 × 1 image that NewImage
  // checks it against.
  const RGBAPixel magenta[] = {{255, 0, 255, 255}};
  const RGBAPixel white[] = {{255, 255, 255, 255}};
  INVALID_TEXTURE = Texture("Invalid texture", NewImage<RGBAPixel>(1, 1, magenta), NEAREST_SAMPLER);
  EMPTY_TEXTURE = Texture("Empty texture", NewImage<RGBAPixel>(1, 1, white), NEAREST_SAMPLER);
}

// >>images

template <class Pixel>
Image<Pixel> NewImage(uint32_t width, uint32_t height, std::span<const Pixel> pixels) {
  // A zero side is refused before anything else, so every image made here holds at least one
  // pixel.
  Assert(0 < width && 0 < height, {"imagetypes", 81, 3}, "\n  0 < width and\n  0 < height");
  // In 64 bits: a 32-bit product wraps (65536 × 65536 gives 0) and would pass every check below.
  const uint64_t count = uint64_t{width} * height;
  // Over 32 bits is refused, e.g. 65536 × 65537 = 4295032832 pixels.
  if (count > UINT32_MAX) RaiseOverflow();
  // An empty span asks for a zero-filled image; any other span must match exactly: for a 2 × 2
  // image, 3 pixels raise and 4 are copied.
  if (!pixels.empty() && pixels.size() != count)
    RaiseAssertion({"imagetypes", 82, 3}, "imagedata.len.uint32 == width * height or imagedata.len == 0");
  auto result = std::make_shared<ImageObject<Pixel>>();
  // resize value-initialises, so a grey pixel becomes 0 and a colour pixel {0, 0, 0, 0}.
  if (pixels.empty())
    result->imagedata.resize(count);
  else
    result->imagedata.assign(pixels.begin(), pixels.end());
  Assert(count == result->imagedata.size(), {"imagetypes", 86, 3}, "width * height == result.imagedata.len.uint32");
  result->width = width;
  result->height = height;
  return result;
}

namespace {

// Row-major index, computed in 64 bits and checked against the stored pixel count rather than
// width × height; for width 3, (2, 1) gives 1 × 3 + 2 = 5.
size_t pixelIndex(size_t stored, uint32_t width, uint32_t x, uint32_t y) {
  const uint64_t i = uint64_t{y} * width + x;
  if (i >= stored) {
    // An empty vector gets its own error, since the range 0 to stored − 1 would read 0 to −1.
    if (stored == 0) RaiseIndexEmpty();
    RaiseIndexError(static_cast<int64_t>(i), 0, static_cast<int64_t>(stored) - 1);
  }
  return static_cast<size_t>(i);
}

}  // namespace

template <class Pixel>
Pixel GetPixel(const Image<Pixel>& image, uint32_t x, uint32_t y) {
  // The explanation is built only on failure: the glyph packer reads every atlas pixel.
  if (!(x < image->width)) RaiseAssertion({"imagetypes", 69, 3}, "x < image.width", Str(x, " < ", image->width, " is not true"));
  if (!(y < image->height)) RaiseAssertion({"imagetypes", 70, 3}, "y < image.height", Str(y, " < ", image->height, " is not true"));
  // Both sides are already checked; pixelIndex also guards an imagedata whose length no longer
  // matches width × height.
  return image->imagedata[pixelIndex(image->imagedata.size(), image->width, x, y)];
}

// type_identity_t keeps the pixel argument out of deduction, so Pixel comes from the image alone
// and a braced {255, 0, 0, 255} converts to it.
template <class Pixel>
void SetPixel(const Image<Pixel>& image, uint32_t x, uint32_t y, std::type_identity_t<Pixel> pixel) {
  Assert(x < image->width, {"imagetypes", 75, 3}, "x < image.width");
  Assert(y < image->height, {"imagetypes", 76, 3}, "y < image.height");
  // The handle is const but the object is not, so every holder of this image sees the new pixel.
  image->imagedata[pixelIndex(image->imagedata.size(), image->width, x, y)] = pixel;
}

// The templates are defined in this file, so only these two pixel kinds can be linked against.
template Image<GrayPixel> NewImage(uint32_t, uint32_t, std::span<const GrayPixel>);
template Image<RGBAPixel> NewImage(uint32_t, uint32_t, std::span<const RGBAPixel>);
template GrayPixel GetPixel(const Image<GrayPixel>&, uint32_t, uint32_t);
template RGBAPixel GetPixel(const Image<RGBAPixel>&, uint32_t, uint32_t);
template void SetPixel<GrayPixel>(const Image<GrayPixel>&, uint32_t, uint32_t, GrayPixel);
template void SetPixel<RGBAPixel>(const Image<RGBAPixel>&, uint32_t, uint32_t, RGBAPixel);

RGBAPixel Srgb2linear(RGBAPixel pixel) {
  return {Srgb2linear(pixel.r), Srgb2linear(pixel.g), Srgb2linear(pixel.b), pixel.a};
}

namespace {

// Overload resolution picks the per-value Srgb2linear for GrayPixel and the RGBAPixel overload
// above for colour, which leaves alpha as is.
template <class Pixel>
Image<Pixel> asLinear(const Image<Pixel>& image) {
  auto result = std::make_shared<ImageObject<Pixel>>();
  result->width = image->width;
  result->height = image->height;
  result->imagedata.reserve(image->imagedata.size());
  for (const Pixel& p : image->imagedata) result->imagedata.push_back(Srgb2linear(p));
  return result;
}

}  // namespace

Image<GrayPixel> AsLinear(const Image<GrayPixel>& image) { return asLinear(image); }

Image<RGBAPixel> AsLinear(const Image<RGBAPixel>& image) { return asLinear(image); }

// >>textures

const Image<GrayPixel>& Texture::grayImage() const {
  if (!isGray_) RaiseFieldError("grayImage", "Texture", "isGrayscale", "0");
  return gray_;
}

const Image<RGBAPixel>& Texture::colorImage() const {
  if (isGray_) RaiseFieldError("colorImage", "Texture", "isGrayscale", "1");
  return color_;
}

// Images are compared as handles, so two textures with equal pixels in separate images differ;
// only the image the tag selects is compared.
bool operator==(const Texture& a, const Texture& b) {
  return a.isGray_ == b.isGray_ && a.name == b.name && a.sampler == b.sampler &&
         (a.isGray_ ? a.gray_ == b.gray_ : a.color_ == b.color_);
}

std::string toString(const Texture& texture) {
  // Reads through the checked accessors, so the tag decides which image is printed.
  if (texture.isGrayscale()) return texture.name + " " + toString(texture.grayImage()) + " (gray)";
  return texture.name + " " + toString(texture.colorImage()) + " (color)";
}

}  // namespace vondrel
