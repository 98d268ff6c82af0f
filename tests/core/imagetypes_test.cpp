/*
 * Checks the image and texture types: NewImage validation of sides, pixel count and overflow,
 * row-major pixel access with bounds assertions, the sRGB-to-linear copy made by AsLinear, Texture
 * equality and field access, and the built-in textures. Images are held through shared handles, so
 * tests compare handles for identity and imagedata for content.
 */
#include "core/imagetypes.hpp"

#include <gtest/gtest.h>

#include "support/expect_error.hpp"

#include <functional>
#include <vector>

#include "core/errors.hpp"

namespace vondrel {
namespace {

using test::ExpectError;

// Both side checks share one assertion, whose condition text spans several lines.
const std::string SIDES_ASSERTION = "imagetypes(81, 3) `\n  0 < width and\n  0 < height` ";

TEST(Image, NewImageChecksSidesAndPixelCount) {
  const std::vector<GrayPixel> four = {1, 2, 3, 4};
  // Sides are checked before the pixel list, so a zero side fails here even when pixels are given.
  ExpectError([] { NewImage<GrayPixel>(0, 2); }, "AssertionDefect", SIDES_ASSERTION);
  ExpectError([&] { NewImage<GrayPixel>(2, 0, four); }, "AssertionDefect", SIDES_ASSERTION);
  ExpectError([] { NewImage<GrayPixel>(2, 2, std::vector<GrayPixel>(3)); }, "AssertionDefect",
              "imagetypes(82, 3) `imagedata.len.uint32 == width * height or imagedata.len == 0` ");

  // An empty pixel list gives width × height zero pixels.
  auto zeros = NewImage<RGBAPixel>(2, 2);
  EXPECT_EQ(zeros->imagedata, std::vector<RGBAPixel>(4));

  std::vector<GrayPixel> given = four;
  auto copy = NewImage<GrayPixel>(2, 2, given);
  given[0] = 99;  // the image holds its own copy
  EXPECT_EQ(copy->imagedata, four);
  EXPECT_EQ(copy->width, 2u);
  EXPECT_EQ(copy->height, 2u);
}

TEST(Image, PixelCountOverflowIsRefused) {
  // 65536 × 65536 is 0 in 32 bits; the count is computed in 64 bits and refused.
  ExpectError([] { NewImage<GrayPixel>(65536, 65536); }, "OverflowDefect", "over- or underflow");
  // 65536 × 65537 wraps in 32 bits to 65536, exactly the length of the list given next, so the
  // overflow check must come before the length comparison.
  ExpectError([] { NewImage<RGBAPixel>(0x10001, 0x10000); }, "OverflowDefect", "over- or underflow");
  // A wrapped product must not let a tiny pixel list through either.
  ExpectError([] { NewImage<GrayPixel>(65536, 65537, std::vector<GrayPixel>(65536)); }, "OverflowDefect",
              "over- or underflow");
}

TEST(Image, PixelAccess) {
  auto image = NewImage<GrayPixel>(4, 3);
  // Pixels are stored row by row: (3, 2) in a 4-wide image is index 2 × 4 + 3 = 11, the last one,
  // and (1, 0) is index 1.
  SetPixel(image, 3, 2, 200);
  SetPixel(image, 1, 0, 7);
  EXPECT_EQ(GetPixel(image, 3, 2), 200);
  EXPECT_EQ(image->imagedata.back(), 200);
  EXPECT_EQ(image->imagedata[1], 7);

  // x is checked before y, so (5, 9) reports x; GetPixel's messages append the compared values,
  // SetPixel's do not.
  ExpectError([&] { GetPixel(image, 4, 0); }, "AssertionDefect", "imagetypes(69, 3) `x < image.width` 4 < 4 is not true");
  ExpectError([&] { GetPixel(image, 5, 9); }, "AssertionDefect", "imagetypes(69, 3) `x < image.width` 5 < 4 is not true");
  ExpectError([&] { GetPixel(image, 0, 3); }, "AssertionDefect", "imagetypes(70, 3) `y < image.height` 3 < 3 is not true");
  ExpectError([&] { SetPixel(image, 4, 9, 1); }, "AssertionDefect", "imagetypes(75, 3) `x < image.width` ");
  ExpectError([&] { SetPixel(image, 0, 3, 1); }, "AssertionDefect", "imagetypes(76, 3) `y < image.height` ");

  auto color = NewImage<RGBAPixel>(1, 2);
  SetPixel(color, 0, 1, {1, 2, 3, 4});
  EXPECT_EQ(GetPixel(color, 0, 1), (RGBAPixel{1, 2, 3, 4}));
}

TEST(Image, AsLinear) {
  const std::vector<RGBAPixel> pixels = {{0, 128, 255, 128}, {255, 0, 128, 0}};
  auto color = NewImage<RGBAPixel>(2, 1, pixels);
  // AsLinear returns a new image of equal size, passing each colour byte through the byte
  // Srgb2linear, so 128 becomes 55 while alpha is copied unchanged.
  auto linear = AsLinear(color);
  EXPECT_NE(linear, color);
  EXPECT_EQ(color->imagedata, pixels);  // the source is unchanged
  EXPECT_EQ(linear->width, 2u);
  EXPECT_EQ(linear->imagedata, (std::vector<RGBAPixel>{{0, 55, 255, 128}, {255, 0, 55, 0}}));  // alpha kept

  // Gray images convert their single channel the same way.
  auto gray = AsLinear(NewImage<GrayPixel>(1, 3, std::vector<GrayPixel>{0, 128, 255}));
  EXPECT_EQ(gray->height, 3u);
  EXPECT_EQ(gray->imagedata, (std::vector<GrayPixel>{0, 55, 255}));
}

TEST(Texture, EqualityIsIdentityOfTheImage) {
  auto image = NewImage<RGBAPixel>(2, 2);
  const Texture a("wall", image, NEAREST_SAMPLER);
  Texture b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(b.colorImage(), image);  // copies share the image

  auto twin = NewImage<RGBAPixel>(2, 2);  // equal pixels, another object
  // Equality compares name, sampler, pixel kind and the image handle itself, so a new image with
  // equal pixels makes a different texture.
  EXPECT_FALSE(a == Texture("wall", twin, NEAREST_SAMPLER));
  EXPECT_FALSE(a == Texture("floor", image, NEAREST_SAMPLER));
  EXPECT_FALSE(a == Texture("wall", image, Sampler{1, 1, 2, 2}));
  const Texture gray("wall", NewImage<GrayPixel>(2, 2));
  EXPECT_FALSE(a == gray);
}

TEST(Texture, WrongImageFieldAndText) {
  const Texture gray("glyphs", NewImage<GrayPixel>(2, 3));
  const Texture color("photo", NewImage<RGBAPixel>(4, 1));
  // Reading the wrong image kind raises a FieldDefect that gives isGrayscale as 0 or 1.
  ExpectError([&] { color.grayImage(); }, "FieldDefect",
              "field 'grayImage' is not accessible for type 'Texture' using 'isGrayscale = 0'");
  ExpectError([&] { gray.colorImage(); }, "FieldDefect",
              "field 'colorImage' is not accessible for type 'Texture' using 'isGrayscale = 1'");
  EXPECT_EQ(toString(gray), "glyphs 2x3 (gray)");
  EXPECT_EQ(toString(color), "photo 4x1 (color)");
}

TEST(Texture, BuiltInTextures) {
  // The built-ins are read only after InitImageTypes has run; each is a 1×1 colour texture.
  InitImageTypes();
  EXPECT_EQ(toString(INVALID_TEXTURE), "Invalid texture 1x1 (color)");
  EXPECT_EQ(toString(EMPTY_TEXTURE), "Empty texture 1x1 (color)");
  EXPECT_EQ(INVALID_TEXTURE.colorImage()->imagedata[0], (RGBAPixel{255, 0, 255, 255}));
  EXPECT_EQ(EMPTY_TEXTURE.colorImage()->imagedata[0], (RGBAPixel{255, 255, 255, 255}));
  EXPECT_EQ(EMPTY_TEXTURE.sampler, NEAREST_SAMPLER);
}

}  // namespace
}  // namespace vondrel
