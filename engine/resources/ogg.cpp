// Ogg pages into packets: each page is "OggS", a 27-byte header whose last byte counts the lacing
// values that follow, then the segments; a lacing value below 255 ends a packet.
#include "resources/ogg.hpp"

#include <cstring>

namespace vondrel {

namespace {

constexpr size_t PAGE_HEADER_SIZE = 27;  // through the lacing value count

}  // namespace

std::optional<std::vector<uint8_t>> OggPacket(std::span<const uint8_t> file, size_t index) {
  std::vector<uint8_t> packet;
  size_t packetsDone = 0;
  size_t page = 0;
  while (page + PAGE_HEADER_SIZE <= file.size()) {
    if (std::memcmp(file.data() + page, "OggS", 4) != 0) return std::nullopt;
    const size_t segments = file[page + PAGE_HEADER_SIZE - 1];
    const size_t lacing = page + PAGE_HEADER_SIZE;
    if (lacing + segments > file.size()) return std::nullopt;
    size_t data = lacing + segments;
    for (size_t s = 0; s < segments; ++s) {
      const size_t length = file[lacing + s];
      if (data + length > file.size()) return std::nullopt;
      if (packetsDone == index) packet.insert(packet.end(), file.begin() + data, file.begin() + data + length);
      data += length;
      if (length < 255) {
        if (packetsDone == index) return packet;
        ++packetsDone;
      }
    }
    page = data;
  }
  return std::nullopt;
}

}  // namespace vondrel
