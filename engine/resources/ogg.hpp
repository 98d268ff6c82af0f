// The Ogg container, as far as the Vorbis reader checks it before the decoder sees the file: the
// packets at the start of the first logical stream, put together from their pages' segments, and the
// stream's declared end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vondrel {

// The packets of the file's pages in order, as the decoder reads them: pages one after another from
// the start of the file while each begins with "OggS" and its lacing values fit in the file; a lacing
// value below 255 ends a packet. A packet whose data runs past the end of the file is the last (the
// decoder reads zeros for what is missing, and stops there). Neither the continued-packet flag nor the
// stream's serial number is looked at: the decoder stops at a wrong flag, so this walk holds at least
// the packets it decodes.
class OggPackets {
 public:
  explicit OggPackets(std::span<const uint8_t> file) : file_(file) {}

  // The next packet's bytes (those the file holds) into `packet`; false when there is none.
  bool next(std::vector<uint8_t>& packet);

 private:
  std::span<const uint8_t> file_;
  size_t page_ = 0;     // the current page's start
  size_t lacing_ = 0;   // the next lacing value's index on it
  size_t data_ = 0;     // the next segment's start
  size_t segments_ = 0; // lacing values on the current page
  bool ended_ = false;  // the pages broke off, or a packet ran past the end of the file
};

// The bytes of packet `index` (0 is the first) of the file's pages, read from the start of the
// file; nothing when the pages are broken or end before the packet does.
std::optional<std::vector<uint8_t>> OggPacket(std::span<const uint8_t> file, size_t index);

// The granule positions of the file's first logical stream: those of its first and of its last page
// with a nonzero one (a page on which no packet ends has none, header pages have 0), walking whole pages
// from the start of the file until they break; nothing when no page has one. For Vorbis a position
// counts the frames decoded up to the page's end, as the file's writer declares it: a forged file may
// declare anything. Linear in the number of pages.
struct OggGranules {
  uint64_t first;
  uint64_t last;
};
std::optional<OggGranules> OggGranulePositions(std::span<const uint8_t> file);

}  // namespace vondrel
