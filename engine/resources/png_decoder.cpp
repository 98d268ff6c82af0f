// PNG decoding with lodepng, which converts every colour type and bit depth to 8-bit RGBA and
// refuses a file whose chunk or zlib checksums do not match.
//
// The header is read first (lodepng_inspect), so the caller may refuse the size before lodepng
// reserves the inflated rows. Then lodepng decodes into the file's own pixel format, its image data
// may not inflate past the size that format needs, and lodepng_convert writes RGBA into the image's
// storage; lodepng_decode32 would hand back an RGBA buffer of its own to be copied once more.
//
// The library inflates every colour profile chunk it meets (up to 16 MiB each, in any number), and
// the engine uses none: a file's one profile chunk is cut out of a copy of the bytes before the
// decode (its checksum still verified), and a second one makes the file malformed.
#include <lodepng.h>  // lodepng_decode, lodepng_convert; its symbols are C++ ones, so it is included from C++

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "resources/png_decoder.hpp"

namespace vondrel {

namespace {

struct StateOwner {
  LodePNGState state;
  StateOwner() { lodepng_state_init(&state); }
  ~StateOwner() { lodepng_state_cleanup(&state); }
  StateOwner(const StateOwner&) = delete;
  StateOwner& operator=(const StateOwner&) = delete;
};

// Rows of the given width in bits per pixel, each with its filter byte.
size_t scanlineBytes(size_t width, size_t height, size_t bitsPerPixel) {
  return height * (1 + (width * bitsPerPixel + 7) / 8);
}

// What the image data must inflate to: the rows of the picture, or of the seven Adam7 passes (pass
// p holds every DX-th column from X0 of every DY-th row from Y0).
size_t inflatedSize(unsigned width, unsigned height, unsigned bitsPerPixel, bool interlaced) {
  if (!interlaced) return scanlineBytes(width, height, bitsPerPixel);
  static constexpr unsigned X0[7] = {0, 4, 0, 2, 0, 1, 0}, DX[7] = {8, 8, 4, 4, 2, 2, 1};
  static constexpr unsigned Y0[7] = {0, 0, 4, 0, 2, 0, 1}, DY[7] = {8, 8, 8, 4, 4, 2, 2};
  size_t total = 0;
  for (int p = 0; p < 7; ++p) {
    const size_t columns = width > X0[p] ? (width - X0[p] + DX[p] - 1) / DX[p] : 0;
    const size_t rows = height > Y0[p] ? (height - Y0[p] + DY[p] - 1) / DY[p] : 0;
    if (columns > 0) total += scanlineBytes(columns, rows, bitsPerPixel);
  }
  return total;
}

constexpr size_t SIGNATURE_BYTES = 8;
constexpr size_t CHUNK_FRAME_BYTES = 12;  // length, type and checksum around a chunk's data

uint32_t bigEndianAt(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

struct ChunkRange {
  size_t start = 0, end = 0;  // from the length field to past the checksum
};

struct ProfileScan {
  bool malformed = false;             // a second profile, or the profile's checksum does not match
  std::optional<ChunkRange> profile;  // the one profile chunk
  size_t end = 0;                     // past IEND (the library reads no further), else all the bytes
};

// The colour profile chunks among the chunks the library reads: those before IEND. The walk stops
// where a chunk runs past the bytes; the library refuses such a file itself.
ProfileScan scanProfiles(std::span<const uint8_t> encoded) {
  ProfileScan scan;
  scan.end = encoded.size();
  size_t at = SIGNATURE_BYTES;
  while (encoded.size() >= CHUNK_FRAME_BYTES && at <= encoded.size() - CHUNK_FRAME_BYTES) {
    const uint8_t* chunk = encoded.data() + at;
    const size_t length = bigEndianAt(chunk);
    if (length > encoded.size() - CHUNK_FRAME_BYTES - at) break;
    const size_t end = at + CHUNK_FRAME_BYTES + length;
    if (lodepng_chunk_type_equals(chunk, "IEND")) {
      scan.end = end;
      break;
    }
    if (lodepng_chunk_type_equals(chunk, "iCCP")) {
      if (scan.profile || lodepng_chunk_check_crc(chunk) != 0) {
        scan.malformed = true;
        return scan;
      }
      scan.profile = ChunkRange{at, end};
    }
    at = end;
  }
  return scan;
}

}  // namespace

Image<RGBAPixel> DecodePNG(std::span<const uint8_t> encoded, const PNGSizeCheck& check) {
  StateOwner owner;
  LodePNGState& state = owner.state;
  unsigned width = 0, height = 0;
  if (lodepng_inspect(&width, &height, &state, encoded.data(), encoded.size()) != 0) return nullptr;
  const unsigned bitsPerPixel = lodepng_get_bpp(&state.info_png.color);
  const size_t inflated = inflatedSize(width, height, bitsPerPixel, state.info_png.interlace_method != 0);
  check(width, height, bitsPerPixel, inflated);

  const ProfileScan scan = scanProfiles(encoded);
  if (scan.malformed) return nullptr;
  encoded = encoded.first(scan.end);
  std::vector<uint8_t> withoutProfile;
  if (scan.profile) {
    withoutProfile.reserve(encoded.size() - (scan.profile->end - scan.profile->start));
    withoutProfile.insert(withoutProfile.end(), encoded.begin(), encoded.begin() + scan.profile->start);
    withoutProfile.insert(withoutProfile.end(), encoded.begin() + scan.profile->end, encoded.end());
    encoded = withoutProfile;
  }

  // As lodepng_decode32 does: no text or unknown chunks are kept.
  state.decoder.read_text_chunks = 0;
  state.decoder.remember_unknown_chunks = 0;
  state.decoder.color_convert = 0;
  // Without this a small file could inflate to gigabytes before the size is found wrong.
  state.decoder.zlibsettings.max_output_size = inflated;
  unsigned char* raw = nullptr;
  const unsigned error = lodepng_decode(&raw, &width, &height, &state, encoded.data(), encoded.size());
  // lodepng allocates with malloc: release with free on every path.
  std::unique_ptr<unsigned char, decltype(&std::free)> rawOwner(raw, &std::free);
  if (error != 0 || raw == nullptr) return nullptr;

  Image<RGBAPixel> image = NewImage<RGBAPixel>(width, height);
  const LodePNGColorMode rgba = lodepng_color_mode_make(LCT_RGBA, 8);
  if (lodepng_convert(reinterpret_cast<unsigned char*>(image->imagedata.data()), raw, &rgba, &state.info_png.color,
                      width, height) != 0)
    return nullptr;
  return image;
}

}  // namespace vondrel
