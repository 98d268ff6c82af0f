// CPU-side images of two pixel kinds, the samplers that say how the GPU reads them, and textures
// (a named image with its sampler). Also the two built-in textures made at start-up.
//
// Images are shared objects: copying an Image handle or a Texture shares the pixels. Uploading to the
// GPU is the Vulkan layer's job; reading image files is the image readers'.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace vondrel {

// >>pixels

using GrayPixel = uint8_t;  // grey value or coverage

struct RGBAPixel {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend constexpr bool operator==(const RGBAPixel&, const RGBAPixel&) = default;
};
static_assert(sizeof(RGBAPixel) == 4);

// >>images

// width × height pixels, row after row from the top; pixel (x, y) is imagedata[y * width + x].
template <class Pixel>
struct ImageObject {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Pixel> imagedata;
};

template <class Pixel>
using Image = std::shared_ptr<ImageObject<Pixel>>;

// A new image; without pixels (an empty span) every pixel is zero, otherwise a copy of exactly
// width × height pixels. Both sides must be above 0; a pixel count beyond 32 bits is refused.
// Pixel is GrayPixel or RGBAPixel: NewImage<RGBAPixel>(2, 2, pixels).
template <class Pixel>
Image<Pixel> NewImage(uint32_t width, uint32_t height, std::span<const Pixel> pixels = {});

// The pixel at (x, y), checked against the image's sides.
template <class Pixel>
Pixel GetPixel(const Image<Pixel>& image, uint32_t x, uint32_t y);
template <class Pixel>
void SetPixel(const Image<Pixel>& image, uint32_t x, uint32_t y, std::type_identity_t<Pixel> pixel);

// r, g and b from sRGB to linear with the 8-bit conversion; alpha is kept.
RGBAPixel Srgb2linear(RGBAPixel pixel);

// A new image of the same size with every colour value linearised (grey: every value; colour: r, g,
// b, not a). The source is unchanged.
Image<GrayPixel> AsLinear(const Image<GrayPixel>& image);
Image<RGBAPixel> AsLinear(const Image<RGBAPixel>& image);

// "2x3" for an image 2 wide and 3 high.
template <class Pixel>
std::string toString(const Image<Pixel>& image) {
  if (!image) return "nil";
  return std::to_string(image->width) + "x" + std::to_string(image->height);
}

// >>samplers

// Vulkan values: filters VkFilter (0 nearest, 1 linear), wrap modes VkSamplerAddressMode (0 repeat,
// 1 mirrored repeat, 2 clamp to edge, 3 clamp to border); S is the address mode U, T the V.
struct Sampler {
  int32_t magnification = 0;
  int32_t minification = 0;
  int32_t wrapModeS = 0;
  int32_t wrapModeT = 0;
  friend constexpr bool operator==(const Sampler&, const Sampler&) = default;
};

inline constexpr Sampler NEAREST_SAMPLER = {0, 0, 0, 0};

// >>textures

// A named image with its sampler, either grey or colour (the tag isGrayscale). Copies share the
// image. Reading the image field the tag does not select raises "FieldDefect".
class Texture {
 public:
  std::string name;
  Sampler sampler;

  Texture() = default;  // a colour texture without image
  Texture(std::string name, Image<GrayPixel> image, Sampler sampler = {})
      : name(std::move(name)), sampler(sampler), isGray_(true), gray_(std::move(image)) {}
  Texture(std::string name, Image<RGBAPixel> image, Sampler sampler = {})
      : name(std::move(name)), sampler(sampler), color_(std::move(image)) {}

  bool isGrayscale() const { return isGray_; }
  const Image<GrayPixel>& grayImage() const;
  const Image<RGBAPixel>& colorImage() const;

  // Equal when the tags, names and samplers are equal and the image is the same object (identity,
  // not content): the renderer keys its uploaded textures with this.
  friend bool operator==(const Texture& a, const Texture& b);

 private:
  bool isGray_ = false;
  Image<GrayPixel> gray_;
  Image<RGBAPixel> color_;
};

// "<name> 1x1 (color)" or "... (gray)".
std::string toString(const Texture& texture);

// Built-in textures, colour with NEAREST_SAMPLER; they exist once InitImageTypes has run.
extern Texture INVALID_TEXTURE;  // "Invalid texture", one magenta pixel
extern Texture EMPTY_TEXTURE;    // "Empty texture", one white pixel: the neutral texture

// Start-up step of this module: makes the two built-in textures.
void InitImageTypes();

}  // namespace vondrel
