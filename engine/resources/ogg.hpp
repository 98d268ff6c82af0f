// The Ogg container, as far as the Vorbis reader checks it before the decoder sees the file: the
// packets at the start of the first logical stream, put together from their pages' segments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vondrel {

// The bytes of packet `index` (0 is the first) of the file's pages, read from the start of the
// file; nothing when the pages are broken or end before the packet does.
std::optional<std::vector<uint8_t>> OggPacket(std::span<const uint8_t> file, size_t index);

}  // namespace vondrel
