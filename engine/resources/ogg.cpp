// Ogg pages into packets: each page is "OggS", a 27-byte header whose last byte counts the lacing
// values that follow, then the segments; a lacing value below 255 ends a packet.
#include "resources/ogg.hpp"

#include <algorithm>
#include <cstring>

namespace vondrel {

namespace {

constexpr size_t PAGE_HEADER_SIZE = 27;  // through the lacing value count
constexpr size_t GRANULE_AT = 6;         // little-endian 64 bits
constexpr size_t SERIAL_AT = 14;         // little-endian 32 bits
constexpr uint64_t NO_GRANULE = ~uint64_t{0};

// The lacing values of the page at `page`; nothing when no page header starts there or the header
// and its lacing values do not fit in the file.
std::optional<std::span<const uint8_t>> lacingAt(std::span<const uint8_t> file, size_t page) {
  if (page > file.size() || file.size() - page < PAGE_HEADER_SIZE) return std::nullopt;
  if (std::memcmp(file.data() + page, "OggS", 4) != 0) return std::nullopt;
  const size_t segments = file[page + PAGE_HEADER_SIZE - 1];
  if (file.size() - page - PAGE_HEADER_SIZE < segments) return std::nullopt;
  return file.subspan(page + PAGE_HEADER_SIZE, segments);
}

uint64_t littleEndian(std::span<const uint8_t> bytes) {
  uint64_t value = 0;
  for (size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

bool OggPackets::next(std::vector<uint8_t>& packet) {
  packet.clear();
  bool started = false;
  while (!ended_) {
    if (lacing_ == segments_) {
      const std::optional<std::span<const uint8_t>> lacing = lacingAt(file_, data_);
      if (!lacing) {
        ended_ = true;
        break;  // a packet the pages broke off ends here, as the decoder ends it
      }
      page_ = data_;
      segments_ = lacing->size();
      lacing_ = 0;
      data_ = page_ + PAGE_HEADER_SIZE + segments_;
      continue;
    }
    const size_t length = file_[page_ + PAGE_HEADER_SIZE + lacing_++];
    started = true;
    const size_t held = std::min(length, file_.size() - std::min(data_, file_.size()));
    packet.insert(packet.end(), file_.begin() + data_, file_.begin() + data_ + held);
    if (held < length) {
      ended_ = true;
      break;
    }
    data_ += length;
    if (length < 255) break;
  }
  return started;
}

std::optional<std::vector<uint8_t>> OggPacket(std::span<const uint8_t> file, size_t index) {
  std::vector<uint8_t> packet;
  size_t packetsDone = 0;
  size_t page = 0;
  while (const std::optional<std::span<const uint8_t>> lacing = lacingAt(file, page)) {
    size_t data = page + PAGE_HEADER_SIZE + lacing->size();
    for (const size_t length : *lacing) {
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

std::optional<OggGranules> OggGranulePositions(std::span<const uint8_t> file) {
  std::optional<OggGranules> positions;
  std::optional<uint64_t> serial;
  size_t page = 0;
  while (const std::optional<std::span<const uint8_t>> lacing = lacingAt(file, page)) {
    size_t end = page + PAGE_HEADER_SIZE + lacing->size();
    for (const size_t length : *lacing) end += length;
    if (end > file.size()) break;
    const uint64_t pageSerial = littleEndian(file.subspan(page + SERIAL_AT, 4));
    if (!serial) serial = pageSerial;
    const uint64_t granule = littleEndian(file.subspan(page + GRANULE_AT, 8));
    if (pageSerial == *serial && granule != 0 && granule != NO_GRANULE) {
      if (!positions) positions = OggGranules{granule, granule};
      positions->last = granule;
    }
    page = end;
  }
  return positions;
}

}  // namespace vondrel
