#include "resources/image.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "resources/model_bytes.hpp"
#include "support/allocation_meter.hpp"
#include "support/embedded_files.hpp"
#include "support/expect_error.hpp"

namespace vondrel {
namespace {

using test::Bmp;
using test::BmpLayout;
using test::ExpectError;
using test::Fixture;
using test::Measure;
using test::Measured;
using test::MiB;
using test::Png;
using test::PngLayout;

Image<RGBAPixel> readBmp(const BmpLayout& layout) {
  Stream stream = Stream::Own(Bmp(layout));
  return ReadBMP(stream);
}

std::vector<RGBAPixel> pixelsOf(const Image<RGBAPixel>& image) { return image->imagedata; }

// >>bmp

TEST(ReadBMP, RowsOf24BitsArePaddedToFourBytesAndStoredBottomUp) {
  // One pixel per row: 3 bytes and 1 byte of padding (0xEE, which must never show up as a colour).
  BmpLayout narrow{.width = 1, .height = 2, .pixelData = {0x01, 0x02, 0x03, 0xEE, 0x04, 0x05, 0x06, 0xEE}};
  Image<RGBAPixel> image = readBmp(narrow);
  EXPECT_EQ(image->width, 1u);
  EXPECT_EQ(image->height, 2u);
  EXPECT_EQ(pixelsOf(image), (std::vector<RGBAPixel>{{6, 5, 4, 255}, {3, 2, 1, 255}}));

  // The last row's padding may be missing: it is skipped, never read.
  narrow.pixelData.pop_back();
  EXPECT_EQ(pixelsOf(readBmp(narrow)), (std::vector<RGBAPixel>{{6, 5, 4, 255}, {3, 2, 1, 255}}));

  // Four pixels per row: 12 bytes, no padding.
  BmpLayout wide{.width = 4, .height = 1, .gap = 5};  // the pixel data offset is honoured
  for (uint8_t i = 0; i < 12; ++i) wide.pixelData.push_back(i);
  EXPECT_EQ(pixelsOf(readBmp(wide)),
            (std::vector<RGBAPixel>{{2, 1, 0, 255}, {5, 4, 3, 255}, {8, 7, 6, 255}, {11, 10, 9, 255}}));
}

TEST(ReadBMP, NegativeHeightStoresTheTopRowFirst) {
  const std::vector<uint8_t> rows = {1, 1, 1, 2, 2, 2, 0, 0,   // file row 0
                                     3, 3, 3, 4, 4, 4, 0, 0,   // file row 1
                                     5, 5, 5, 6, 6, 6, 0, 0};  // file row 2
  Image<RGBAPixel> bottomUp = readBmp({.width = 2, .height = 3, .pixelData = rows});
  Image<RGBAPixel> topDown = readBmp({.width = 2, .height = -3, .pixelData = rows});
  EXPECT_EQ(topDown->height, 3u);
  for (uint32_t y = 0; y < 3; ++y) {
    SCOPED_TRACE(y);
    for (uint32_t x = 0; x < 2; ++x) EXPECT_EQ(GetPixel(topDown, x, y), GetPixel(bottomUp, x, 2 - y));
  }
  EXPECT_EQ(GetPixel(topDown, 0, 0), (RGBAPixel{1, 1, 1, 255}));
}

TEST(ReadBMP, ThirtyTwoBitPixelsIgnoreTheFourthByteAndMasksPickTheChannels) {
  // BI_RGB: blue, green, red, unused.
  Image<RGBAPixel> rgb = readBmp({.bitsPerPixel = 32, .pixelData = {0x10, 0x20, 0x30, 0x40}});
  EXPECT_EQ(pixelsOf(rgb), (std::vector<RGBAPixel>{RGBAPixel{0x30, 0x20, 0x10, 0xFF}}));

  struct Case {
    uint32_t red, green, blue, word;
    RGBAPixel expected;
  };
  const Case cases[] = {
      // The usual masks; the alpha mask of the header plays no part.
      {0x00FF0000, 0x0000FF00, 0x000000FF, 0x80112233, {0x11, 0x22, 0x33, 0xFF}},
      // (w AND mask) >> trailing zeros, low 8 bits kept; a zero mask gives 0.
      {0x0000FFF0, 0xFF000000, 0, 0xAB001234, {0x23, 0xAB, 0, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.red);
    BmpLayout layout{.bitsPerPixel = 32,
                 .compression = 3,
                 .redMask = c.red,
                 .greenMask = c.green,
                 .blueMask = c.blue,
                 .alphaMask = 0x000000FF};
    test::Bytes word;
    layout.pixelData = word.u32(c.word).data;
    EXPECT_EQ(pixelsOf(readBmp(layout)), (std::vector<RGBAPixel>{c.expected}));
  }
}

TEST(ReadBMP, RefusesWhatItCannotRead) {
  const std::vector<uint8_t> onePixel = {1, 2, 3, 0};
  struct Case {
    const char* what;
    std::function<BmpLayout()> layout;
    std::string kind;
    std::string message;
  };
  const std::string noV5 = "Cannot open image, only BITMAPV5 supported";
  const std::string depth = "Cannot open image, only depth of 24 and 32 supported";
  const std::string compression = "Cannot open image, only BI_RGB and BI_BITFIELDS are supported compressions";
  const Case cases[] = {
      {"magic", [&] { return BmpLayout{.magic = "BA", .pixelData = onePixel}; }, "Exception",
       "Cannot open image, invalid magic bytes (is this really a BMP bitmap?)"},
      {"40-byte header", [&] { return BmpLayout{.headerSize = 40, .pixelData = onePixel}; }, "Exception", noV5},
      {"two planes", [&] { return BmpLayout{.colorPlanes = 2, .pixelData = onePixel}; }, "AssertionDefect",
       "image(62, 3) `dibHeader.colorPlanes == 1` "},
      {"16 bits", [&] { return BmpLayout{.bitsPerPixel = 16, .pixelData = onePixel}; }, "Exception", depth},
      {"8 bits", [&] { return BmpLayout{.bitsPerPixel = 8, .pixelData = onePixel}; }, "Exception", depth},
      {"RLE8", [&] { return BmpLayout{.compression = 1, .pixelData = onePixel}; }, "Exception", compression},
      {"alpha bit fields", [&] { return BmpLayout{.bitsPerPixel = 32, .compression = 6, .pixelData = onePixel}; },
       "Exception", compression},
      // Words of 32 bits in rows of 3-byte pixels would read into the next pixel: refused.
      {"24-bit bit fields", [&] { return BmpLayout{.compression = 3, .pixelData = onePixel}; }, "Exception",
       "Cannot open image, BI_BITFIELDS is supported only with a depth of 32"},
      {"short pixel data",
       [&] {
         return BmpLayout{.width = 2, .height = 2, .pixelData = {1, 2, 3, 4, 5, 6, 0, 0}};
       },
       "IOError", "cannot read from stream"},
      {"no pixel data at the offset", [&] { return BmpLayout{}; }, "IOError", "cannot read from stream"},
      {"width 0", [&] { return BmpLayout{.width = 0, .pixelData = onePixel}; }, "AssertionDefect",
       "imagetypes(81, 3) `\n  0 < width and\n  0 < height` "},
      // Refused before the row loop, which would walk 2^31 empty rows.
      {"width 0, height 2^31 - 1", [&] { return BmpLayout{.width = 0, .height = INT32_MAX}; }, "AssertionDefect",
       "imagetypes(81, 3) `\n  0 < width and\n  0 < height` "},
      {"height 0", [&] { return BmpLayout{.height = 0, .pixelData = onePixel}; }, "AssertionDefect",
       "imagetypes(81, 3) `\n  0 < width and\n  0 < height` "},
      {"negative width", [&] { return BmpLayout{.width = -2, .pixelData = onePixel}; }, "RangeDefect",
       "value out of range: -2 notin 0 .. 9223372036854775807"},
      {"row size beyond 32 bits", [&] { return BmpLayout{.width = 0x40000000, .bitsPerPixel = 32}; }, "OverflowDefect",
       "over- or underflow"},
      {"pixel count beyond 32 bits", [&] { return BmpLayout{.width = 70000, .height = -70000}; }, "OverflowDefect",
       "over- or underflow"},
      {"height of INT32_MIN", [&] { return BmpLayout{.height = INT32_MIN}; }, "OverflowDefect", "over- or underflow"},
      // A forged size fails on the missing bytes before any pixel list is made.
      {"huge and empty", [&] { return BmpLayout{.width = 40000, .height = 40000}; }, "IOError",
       "cannot read from stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectError([&] { readBmp(c.layout()); }, c.kind, c.message);
  }

  SCOPED_TRACE("cut inside the header");
  std::vector<uint8_t> cut = Bmp({.pixelData = onePixel});
  cut.resize(60);
  ExpectError(
      [&] {
        Stream s = Stream::Own(cut);
        ReadBMP(s);
      },
      "IOError", "cannot read from stream");
}

// >>png

const RGBAPixel COLOR[6] = {{255, 0, 0, 255},  {0, 255, 0, 128},    {0, 0, 255, 0},
                            {16, 32, 48, 255}, {200, 100, 50, 255}, {255, 255, 255, 64}};

std::vector<RGBAPixel> gray(std::initializer_list<uint8_t> values, std::initializer_list<uint8_t> alphas = {}) {
  std::vector<RGBAPixel> out;
  auto a = alphas.begin();
  for (uint8_t v : values) out.push_back({v, v, v, alphas.size() ? *a++ : uint8_t{255}});
  return out;
}

TEST(ReadPNG, EveryColourTypeComesOutAsEightBitRGBA) {
  // The fixtures hold one 3 x 2 picture in several colour types and depths (make_model_fixtures.py).
  const std::vector<RGBAPixel> color(std::begin(COLOR), std::end(COLOR));
  std::vector<RGBAPixel> opaque = color;
  for (RGBAPixel& p : opaque) p.a = 255;
  const std::vector<RGBAPixel> grayPicture = gray({0, 128, 255, 17, 34, 255});
  struct Case {
    const char* file;
    std::vector<RGBAPixel> expected;
  };
  const Case cases[] = {
      {"png_gray1.png", gray({0, 255, 0, 255, 255, 0})},
      {"png_gray8.png", grayPicture},
      {"png_gray16.png", grayPicture},
      {"png_grayalpha8.png", gray({0, 128, 255, 17, 34, 255}, {255, 128, 0, 64, 255, 10})},
      {"png_rgb8.png", opaque},
      {"png_rgba8.png", color},
      {"png_rgba16.png", color},
      {"png_palette4.png", color},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Stream stream = Stream::View(Fixture(c.file));
    Image<RGBAPixel> image = ReadPNG(stream);
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_EQ(image->imagedata, c.expected);
  }
}

TEST(ReadPNG, ReadsFromTheStreamPositionAndRefusesBrokenData) {
  // The rest of the stream is the picture.
  std::vector<uint8_t> prefixed = {'x', 'y'};
  const auto png = Fixture("png_rgba8.png");
  prefixed.insert(prefixed.end(), png.begin(), png.end());
  Stream stream = Stream::Own(prefixed);
  stream.setPosition(2);
  EXPECT_EQ(ReadPNG(stream)->imagedata[4], COLOR[4]);

  const std::string failed = "An error occured while loading PNG file";
  std::vector<uint8_t> truncated(png.begin(), png.end() - 20);
  std::vector<std::vector<uint8_t>> broken = {truncated, {'n', 'o', 't', ' ', 'p', 'n', 'g'}, {}};
  // Checksums are verified: a flipped byte in the header chunk's CRC, and one in the image data.
  std::vector<uint8_t> badHeaderCrc(png.begin(), png.end());
  badHeaderCrc[30] ^= 0x01;  // signature 8 + length 4 + "IHDR" 4 + data 13 = 29: the CRC's 2nd byte
  broken.push_back(badHeaderCrc);
  std::vector<uint8_t> corrupt(png.begin(), png.end());
  corrupt[45] ^= 0xFF;  // inside the compressed data: its checksum no longer matches
  broken.push_back(corrupt);
  for (const auto& bytes : broken) {
    SCOPED_TRACE(bytes.size());
    Stream s = Stream::Own(bytes);
    ExpectError([&] { ReadPNG(s); }, "Exception", failed);
  }
}

// >>png limits

TEST(ReadPNG, RefusesPicturesBeyondItsLimitsFromTheHeader) {
  struct Case {
    uint32_t width, height;
    uint8_t bitDepth, colorType;
    const char* size;
  };
  // Too wide, too high, too many pixels, too many bytes (16-bit RGBA); the library would reserve the
  // inflated rows (a gigabyte for 16384 x 16384, 40 GB for 100000 x 100000) before finding the image
  // data missing.
  const Case cases[] = {
      {16385, 1, 8, 6, "16385 x 1 pixels of 32 bits"},        {1, 16385, 8, 0, "1 x 16385 pixels of 8 bits"},
      {2049, 2048, 1, 0, "2049 x 2048 pixels of 1 bits"},    {2048, 2048, 16, 6, "2048 x 2048 pixels of 64 bits"},
      {16384, 16384, 8, 6, "16384 x 16384 pixels of 32 bits"}, {100000, 100000, 8, 6, "100000 x 100000 pixels of 32 bits"},
  };
  std::vector<uint64_t> peaks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::vector<uint8_t> png =
        Png({.width = c.width, .height = c.height, .bitDepth = c.bitDepth, .colorType = c.colorType});
    const Measured m = Measure([&] {
      Stream stream = Stream::View(png);
      ExpectError([&] { ReadPNG(stream); }, "Exception",
                  std::string("Cannot load a PNG image of ") + c.size +
                      ": at most 16384 on a side, 4194304 pixels and 16777216 bytes");
    });
    peaks.push_back(m.peakBytes);
  }

  // Image data that inflates past what its picture needs stops there: 8 MiB of rows for one pixel.
  const std::vector<uint8_t> overlong = Png({.rows = std::vector<uint8_t>(8 * MiB, 0)});
  EXPECT_LT(overlong.size(), 100 * 1024u);
  const Measured m = Measure([&] {
    Stream stream = Stream::View(overlong);
    ExpectError([&] { ReadPNG(stream); }, "Exception", "An error occured while loading PNG file");
  });

  // What guards these refusals is the memory the library would reserve or inflate first.
  VONDREL_SKIP_WITHOUT_ALLOCATION_METER();
  for (size_t i = 0; i < peaks.size(); ++i) EXPECT_LT(peaks[i], 64 * 1024u) << cases[i].size;
  EXPECT_LT(m.peakBytes, MiB);
}

// The library inflates every colour profile (iCCP) it meets, up to 16 MiB each, however many there
// are, and the engine uses none: the one a file may hold is left out unread (its checksum checked
// first), and a second makes the file malformed. 61 profiles in 1 MB inflated 976 MiB (1.6 s for one
// pixel). Refusals are measured too: the library finds a wrong checksum only after inflating.
TEST(ReadPNG, ColourProfilesAreNeverInflated) {
  const std::vector<uint8_t> pixel = {0, 10, 20, 30, 40};  // filter byte, then r, g, b, a
  const std::vector<uint8_t> large = test::ProfileChunkData(std::vector<uint8_t>(8 * MiB, 0x11));
  const std::vector<uint8_t> small = test::ProfileChunkData({1, 2, 3, 4});
  ASSERT_LT(large.size(), 100 * 1024u);
  const std::vector<uint8_t> plain = Png({.rows = pixel});
  const std::vector<uint8_t> one = Png({.rows = pixel, .profiles = {large}});
  // One profile, then a second after the end chunk, where no reader looks.
  std::vector<uint8_t> oneAfterEnd = one;
  const size_t profileStart = 8 + 25;  // signature, header chunk
  const size_t profileSize = 12 + large.size();
  oneAfterEnd.insert(oneAfterEnd.end(), one.begin() + profileStart, one.begin() + profileStart + profileSize);
  std::vector<uint8_t> badChecksum = one;
  badChecksum[profileStart + profileSize - 1] ^= 0x01;
  struct Case {
    const char* what;
    std::vector<uint8_t> png;
    bool decodes;
  };
  const Case cases[] = {
      {"no profile", plain, true},
      {"one large profile", one, true},
      {"one profile and one after the end", oneAfterEnd, true},
      {"two large profiles", Png({.rows = pixel, .profiles = {large, large}}), false},
      {"two small profiles", Png({.rows = pixel, .profiles = {small, small}}), false},
      {"a profile whose checksum is wrong", badChecksum, false},
  };
  std::vector<uint64_t> peaks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream stream = Stream::View(c.png);
    Image<RGBAPixel> image;
    peaks.push_back(Measure([&] {
                      if (c.decodes)
                        image = ReadPNG(stream);
                      else
                        ExpectError([&] { ReadPNG(stream); }, "Exception", "An error occured while loading PNG file");
                    }).peakBytes);
    if (!c.decodes) continue;
    ASSERT_EQ(image->imagedata.size(), 1u);
    EXPECT_EQ(image->imagedata[0], (RGBAPixel{10, 20, 30, 40}));
  }

  // Inflated, the large profile alone would take 8 MiB.
  VONDREL_SKIP_WITHOUT_ALLOCATION_METER();
  for (size_t i = 0; i < peaks.size(); ++i) EXPECT_LT(peaks[i], MiB) << cases[i].what;
}

// The rows of a picture: the first as given, each later one the same (filter 0) or the one above
// plus a fixed step per byte (filter "up").
std::vector<uint8_t> rowsOf(uint32_t height, const std::vector<uint8_t>& first, const std::vector<uint8_t>& step,
                            uint8_t filter) {
  std::vector<uint8_t> rows;
  for (uint32_t y = 0; y < height; ++y) {
    rows.push_back(y == 0 ? 0 : filter);
    for (size_t i = 0; i < first.size(); ++i) rows.push_back(y == 0 ? first[i] : filter == 0 ? first[i] : step[i % step.size()]);
  }
  return rows;
}

TEST(ReadPNG, PicturesAtTheLimitAreDecodedIntoTheImageWithinBudget) {
  // Grey, 1 bit: runs of four white and four black pixels.
  const std::vector<uint8_t> gray1 = rowsOf(2048, std::vector<uint8_t>(256, 0xF0), {}, 0);
  // RGBA, 8 bits: pixel (x, y) is (x, y, x + y, 255) modulo 256.
  std::vector<uint8_t> first8, first16;
  for (uint32_t x = 0; x < 2048; ++x) {
    first8.insert(first8.end(), {uint8_t(x), 0, uint8_t(x), 255});
    first16.insert(first16.end(), {uint8_t(x >> 3), 0, 0, 0, uint8_t(x >> 3), 0, 255, 255});
  }
  const std::vector<uint8_t> rgba8 = rowsOf(2048, first8, {0, 1, 1, 0}, 2);
  // RGBA, 16 bits: the high bytes of pixel (x, y) are (x / 8, y, x / 8 + y, 255) modulo 256.
  const std::vector<uint8_t> rgba16 = rowsOf(1024, first16, {0, 0, 1, 0, 1, 0, 0, 0}, 2);
  auto expected = [](const char* what, uint32_t x, uint32_t y) -> RGBAPixel {
    if (what[0] == 'g') return x % 8 < 4 ? RGBAPixel{255, 255, 255, 255} : RGBAPixel{0, 0, 0, 255};
    const uint32_t r = what[5] == '8' ? x : x / 8;
    return {uint8_t(r), uint8_t(y), uint8_t(r + y), 255};
  };

  // The most each may hold at once: grey 1 bit only the 16 MiB result and its small rows; RGBA
  // 2048 x 2048 at 8 bits and 2048 x 1024 at 16 bits (16 MiB of pixels in the file's format) the
  // library's inflated rows, half again as large once complete, with the unfiltered pixels.
  struct Case {
    const char* what;
    PngLayout layout;
    uint64_t peakMiB;
  };
  const Case cases[] = {
      {"grey 1 bit", {.width = 2048, .height = 2048, .bitDepth = 1, .colorType = 0, .rows = gray1}, 17},
      {"RGBA 8 bits", {.width = 2048, .height = 2048, .rows = rgba8}, 41},
      {"RGBA 16 bits", {.width = 2048, .height = 1024, .bitDepth = 16, .rows = rgba16}, 41},
  };
  // CPU seconds of one decode: measured 0.08-0.28 s in the unoptimised build on a busy machine (the
  // library itself is Debian's, optimised), up to 0.60 s under AddressSanitizer. It bounds only gross
  // slowness: six decodes of the picture in one read stayed under it, and the peak check caught them.
  constexpr double DECODE_LIMIT_SECONDS = 1.5 * test::SANITIZER_SLOWDOWN;
  std::vector<Measured> measured;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> png = Png(c.layout);
    EXPECT_LT(png.size(), 1024 * 1024u);
    Image<RGBAPixel> image;
    const Measured m = Measure([&] {
      Stream stream = Stream::View(png);
      image = ReadPNG(stream);
    });
    EXPECT_LT(m.seconds, DECODE_LIMIT_SECONDS);
    measured.push_back(m);
    ASSERT_EQ(image->width, c.layout.width);
    ASSERT_EQ(image->height, c.layout.height);
    for (uint32_t y : {0u, 1u, 255u, 256u, c.layout.height - 1})
      for (uint32_t x : {0u, 3u, 4u, 9u, 2047u}) EXPECT_EQ(GetPixel(image, x, y), expected(c.what, x, y)) << x << ", " << y;
  }

  VONDREL_SKIP_WITHOUT_ALLOCATION_METER();
  for (size_t i = 0; i < measured.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_LT(measured[i].peakBytes, cases[i].peakMiB * MiB);
    // The meter's positive control: it sees the result, width x height RGBA pixels, at its size.
    EXPECT_GE(measured[i].peakBytes, uint64_t{cases[i].layout.width} * cases[i].layout.height * sizeof(RGBAPixel));
  }
}

}  // namespace
}  // namespace vondrel
