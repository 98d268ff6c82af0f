// The Ogg container, as far as the Vorbis reader checks it before the decoder sees the file: the
// packets at the start of the first logical stream, put together from their pages' segments, and the
// stream's declared end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vondrel {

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
