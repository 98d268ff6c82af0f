// Byte builders of the model reader's tests: little-endian values, bitmaps and GLB containers put
// together in the test, so each case shows the bytes it is about.
#pragma once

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

}  // namespace vondrel::test
