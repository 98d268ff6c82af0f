// Byte builders of the model reader's tests: little-endian values, bitmaps and GLB containers put
// together in the test, so each case shows the bytes it is about.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vondrel::test {

// Little-endian bytes appended value by value.
struct Bytes {
  std::vector<uint8_t> data;

  template <class T>
  Bytes& put(T value) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));  // the machines of both builds are little-endian
    data.insert(data.end(), raw, raw + sizeof(T));
    return *this;
  }
  Bytes& u8(uint8_t v) { return put(v); }
  Bytes& u16(uint16_t v) { return put(v); }
  Bytes& u32(uint32_t v) { return put(v); }
  Bytes& i32(int32_t v) { return put(v); }
  Bytes& f32(float v) { return put(v); }
  Bytes& raw(std::string_view text) {
    data.insert(data.end(), text.begin(), text.end());
    return *this;
  }
  Bytes& raw(const std::vector<uint8_t>& bytes) {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Bytes& zeros(size_t n) {
    data.resize(data.size() + n);
    return *this;
  }
};

// A Windows bitmap: file header, DIB header of headerSize bytes (the fields up to the alpha mask,
// then zeros), `gap` spare bytes, then the rows exactly as given.
struct BmpLayout {
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bitsPerPixel = 24;
  uint32_t compression = 0;
  uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
  uint32_t headerSize = 124;
  uint16_t colorPlanes = 1;
  std::string magic = "BM";
  size_t gap = 0;
  std::vector<uint8_t> pixelData = {};
};

inline std::vector<uint8_t> Bmp(const BmpLayout& s) {
  const uint32_t offset = 14 + s.headerSize + static_cast<uint32_t>(s.gap);
  Bytes b;
  b.raw(s.magic).u32(offset + static_cast<uint32_t>(s.pixelData.size())).u16(0).u16(0).u32(offset);
  b.u32(s.headerSize).i32(s.width).i32(s.height).u16(s.colorPlanes).u16(s.bitsPerPixel).u32(s.compression);
  b.u32(static_cast<uint32_t>(s.pixelData.size())).i32(2835).i32(2835).u32(0).u32(0);
  b.u32(s.redMask).u32(s.greenMask).u32(s.blueMask).u32(s.alphaMask);
  b.data.resize(14 + s.headerSize);
  b.zeros(s.gap).raw(s.pixelData);
  return b.data;
}

inline constexpr uint32_t GLB_MAGIC = 0x46546C67;
inline constexpr uint32_t GLB_JSON = 0x4E4F534A;
inline constexpr uint32_t GLB_BIN = 0x004E4942;

// A GLB container; the JSON text is padded with blanks to a multiple of 4 bytes. cutBinary bytes
// are left off the end of the binary chunk while its declared length stays.
struct GlbLayout {
  std::string json = {};
  std::vector<uint8_t> binary = {};
  uint32_t magic = GLB_MAGIC;
  uint32_t version = 2;
  uint32_t jsonType = GLB_JSON;
  uint32_t binaryType = GLB_BIN;
  size_t cutBinary = 0;
  std::vector<uint8_t> trailer = {};  // bytes after the binary chunk
};

inline std::vector<uint8_t> Glb(const GlbLayout& s) {
  std::string json = s.json;
  while (json.size() % 4 != 0) json += ' ';
  Bytes b;
  b.u32(s.magic).u32(s.version).u32(0);
  b.u32(static_cast<uint32_t>(json.size())).u32(s.jsonType).raw(json);
  b.u32(static_cast<uint32_t>(s.binary.size())).u32(s.binaryType);
  b.data.insert(b.data.end(), s.binary.begin(), s.binary.end() - static_cast<std::ptrdiff_t>(s.cutBinary));
  b.raw(s.trailer);
  const auto length = static_cast<uint32_t>(b.data.size());
  std::memcpy(b.data.data() + 8, &length, 4);
  return b.data;
}

// A PNG: the header's fields, an optional palette (r, g, b per entry) and the image data as it
// inflates (each row's filter byte, then its bytes), which may disagree with the header. The data is
// deflated by DeflateRuns, so large pictures of repeating rows stay small files.
struct PngLayout {
  uint32_t width = 1;
  uint32_t height = 1;
  uint8_t bitDepth = 8;
  uint8_t colorType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  uint8_t interlace = 0;
  std::vector<uint8_t> palette = {};
  std::vector<uint8_t> rows = {};
  std::vector<std::vector<uint8_t>> profiles = {};  // the data of iCCP chunks, put after the header
};

// The data of an iCCP chunk: the profile's name, a zero, the method (0, deflate), then the profile
// deflated by DeflateRuns (so a large uniform profile is a small chunk).
inline std::vector<uint8_t> ProfileChunkData(const std::vector<uint8_t>& profile);

// A zlib stream of one block of fixed Huffman codes: at each place the longest run (3 to 258 bytes)
// that repeats the bytes 1, 2, 3, 4, 6, 8 or `period` places back, else a literal.
inline std::vector<uint8_t> DeflateRuns(const std::vector<uint8_t>& data, size_t period) {
  std::vector<uint8_t> out = {0x78, 0x01};
  uint32_t bits = 0;
  int count = 0;
  auto put = [&](uint32_t value, int n) {  // n bits, least significant first
    bits |= value << count;
    count += n;
    while (count >= 8) {
      out.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  auto code = [&](uint32_t value, int n) {  // a Huffman code: most significant bit first
    uint32_t reversed = 0;
    for (int i = 0; i < n; ++i) reversed |= ((value >> i) & 1) << (n - 1 - i);
    put(reversed, n);
  };
  auto symbol = [&](uint32_t s) {
    if (s < 144) code(0x30 + s, 8);
    else if (s < 256) code(0x190 + s - 144, 9);
    else if (s < 280) code(s - 256, 7);
    else code(0xC0 + s - 280, 8);
  };
  static constexpr std::array<uint32_t, 29> LENGTH = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr std::array<uint32_t, 30> DISTANCE = {1,   2,   3,   4,    5,    7,    9,    13,    17,    25,
                                                        33,  49,  65,  97,   129,  193,  257,  385,   513,   769,
                                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  std::vector<size_t> distances = {1, 2, 3, 4, 6, 8};
  if (period > 0 && period <= 32768) distances.push_back(period);

  put(1, 1);  // the last block
  put(1, 2);  // fixed Huffman codes
  for (size_t i = 0; i < data.size();) {
    size_t bestLength = 0, bestDistance = 0;
    for (size_t d : distances) {
      if (d > i) continue;
      size_t n = 0;
      while (n < 258 && i + n < data.size() && data[i + n] == data[i + n - d]) ++n;
      if (n > bestLength) bestLength = n, bestDistance = d;
      if (n == 258) break;
    }
    if (bestLength < 3) {
      symbol(data[i++]);
      continue;
    }
    // Length codes 257 + l carry (l - 8) / 4 + 1 extra bits from l = 8 on (258 none); distance
    // codes d carry (d - 4) / 2 + 1 from d = 4 on.
    const size_t l = std::upper_bound(LENGTH.begin(), LENGTH.end(), bestLength) - LENGTH.begin() - 1;
    symbol(257 + static_cast<uint32_t>(l));
    if (l >= 8 && l < 28) put(static_cast<uint32_t>(bestLength - LENGTH[l]), static_cast<int>((l - 8) / 4 + 1));
    const size_t d = std::upper_bound(DISTANCE.begin(), DISTANCE.end(), bestDistance) - DISTANCE.begin() - 1;
    code(static_cast<uint32_t>(d), 5);
    if (d >= 4) put(static_cast<uint32_t>(bestDistance - DISTANCE[d]), static_cast<int>((d - 4) / 2 + 1));
    i += bestLength;
  }
  symbol(256);
  if (count > 0) put(0, 8 - count);

  uint32_t a = 1, b = 0;  // Adler-32, big-endian at the end
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  const uint32_t adler = b << 16 | a;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
  return out;
}

inline std::vector<uint8_t> Png(const PngLayout& s) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto bigEndian = [](std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  };
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    bigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = start; i < out.size(); ++i) {
      crc ^= out[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    bigEndian(out, crc ^ 0xFFFFFFFF);
  };
  std::vector<uint8_t> header;
  bigEndian(header, s.width);
  bigEndian(header, s.height);
  header.insert(header.end(), {s.bitDepth, s.colorType, 0, 0, s.interlace});
  chunk("IHDR", header);
  for (const std::vector<uint8_t>& profile : s.profiles) chunk("iCCP", profile);
  if (!s.palette.empty()) chunk("PLTE", s.palette);
  // Runs that repeat the row above: the row's length with its filter byte, as the header makes it.
  const size_t channels = s.colorType == 2 ? 3 : s.colorType == 4 ? 2 : s.colorType == 6 ? 4 : 1;
  chunk("IDAT", DeflateRuns(s.rows, 1 + (size_t{s.width} * channels * s.bitDepth + 7) / 8));
  chunk("IEND", {});
  return out;
}

inline std::vector<uint8_t> ProfileChunkData(const std::vector<uint8_t>& profile) {
  std::vector<uint8_t> data = {'p', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
  const std::vector<uint8_t> deflated = DeflateRuns(profile, 1);
  data.insert(data.end(), deflated.begin(), deflated.end());
  return data;
}

}  // namespace vondrel::test
