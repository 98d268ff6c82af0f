// Counts a Vorbis file's decoding work from its set-up header and its packets, before the decoder
// (stb_vorbis) is opened on it.
#include "resources/vorbis_work.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "resources/ogg.hpp"
#include "resources/vorbis_decoder.hpp"

namespace vondrel {
namespace {

// What one step of the decoder costs, in units of about a nanosecond of a release build (measured on
// set-ups that do little else; each is rounded up).
constexpr uint64_t PACKET_UNITS = 1000;         // a packet's fixed work: its header, floors, output
constexpr uint64_t BLOCK_SAMPLE_UNITS = 5;      // a sample of a channel's block: transform, window, floor
constexpr uint64_t PARTITION_UNITS = 4;         // one residue partition in one pass
constexpr uint64_t CHANNEL_PARTITION_UNITS = 1; // a channel's share of it
constexpr uint64_t VALUE_UNITS = 1;             // a residue value decoded in one pass
constexpr int PASSES = 8;                       // the residue's passes over its partitions
constexpr int MAX_SUBMAPS = 15;                 // what the decoder's mapping table holds

// A header packet's bits, least significant first, as the decoder reads them: a read that runs past
// the packet's end gives 0, and so does every read after it.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint32_t get(int bits) {
    if (past_ || at_ + bits > bytes_.size() * 8) {
      past_ = true;
      return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < bits; ++i, ++at_) value |= uint32_t{bytes_[at_ / 8] >> (at_ % 8) & 1u} << i;
    return value;
  }
  // Reads that only move on: `count` fields of `bits` each.
  void skip(uint64_t count, uint64_t bits) {
    if (past_ || count == 0 || bits == 0) return;
    const uint64_t left = bytes_.size() * 8 - at_;
    if (count > left / bits) {
      past_ = true;
      return;
    }
    at_ += count * bits;
  }
  bool past() const { return past_; }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t at_ = 0;
  bool past_ = false;
};

int ilog(int64_t n) { return n <= 0 ? 0 : std::bit_width(static_cast<uint64_t>(n)); }

struct Residue {
  uint32_t type, begin, end, partitionSize;
  bool passHasBooks[PASSES];
};

struct Mapping {
  int submaps;
  std::array<int, 16> residue;            // per submap
  std::array<int, 16> channels;           // channels the submap carries
};

struct Mode {
  bool longBlock;
  int mapping;
};

// Walks one codebook; false where the decoder refuses it in a way that leaves the fields unknown.
bool skipCodebook(BitReader& bits) {
  if (bits.get(8) != 0x42 || bits.get(8) != 0x43 || bits.get(8) != 0x56) return false;
  int dimensions = static_cast<int>(bits.get(8));
  dimensions += static_cast<int>(bits.get(8) << 8);
  int entries = static_cast<int>(bits.get(8));
  entries += static_cast<int>(bits.get(8) << 8);
  entries += static_cast<int>(bits.get(8) << 16);
  if (dimensions == 0 || entries == 0) return false;  // the decoder refuses both
  if (bits.get(1)) {  // ordered: runs of entries of each length
    int entry = 0;
    for (int length = static_cast<int>(bits.get(5)) + 1; entry < entries; ++length) {
      const int run = static_cast<int>(bits.get(ilog(entries - entry)));
      if (length >= 32 || entry + run > entries) return false;
      entry += run;
    }
  } else if (bits.get(1)) {  // sparse: a flag per entry, a length after each set one
    for (int entry = 0; entry < entries && !bits.past(); ++entry)
      if (bits.get(1)) bits.get(5);
  } else {
    bits.skip(static_cast<uint64_t>(entries), 5);
  }
  const uint32_t lookup = bits.get(4);
  if (lookup > 2) return false;
  if (lookup > 0) {
    bits.skip(2, 32);  // minimum and delta
    const uint32_t valueBits = bits.get(4) + 1;
    bits.get(1);
    uint32_t values = 0;
    if (lookup == 1) {
      const int count = VorbisLookup1Values(entries, dimensions);
      if (count < 0) return false;
      values = static_cast<uint32_t>(count);
    } else {
      values = static_cast<uint32_t>(entries) * static_cast<uint32_t>(dimensions);  // wraps, as the decoder's does
    }
    if (values == 0) return false;
    if (static_cast<int32_t>(values) > 0) bits.skip(values, valueBits);
  }
  return true;
}

bool skipFloor(BitReader& bits) {
  if (bits.get(16) != 1) return false;  // the decoder reads floors of type 1 only
  const int partitions = static_cast<int>(bits.get(5));
  int classOf[31];
  int maxClass = -1;
  for (int p = 0; p < partitions; ++p) maxClass = std::max(maxClass, classOf[p] = static_cast<int>(bits.get(4)));
  int dimensions[16] = {};
  for (int c = 0; c <= maxClass; ++c) {
    dimensions[c] = static_cast<int>(bits.get(3)) + 1;
    const int subclasses = static_cast<int>(bits.get(2));
    if (subclasses) bits.get(8);
    bits.skip(uint64_t{1} << subclasses, 8);
  }
  bits.get(2);
  const int rangeBits = static_cast<int>(bits.get(4));
  for (int p = 0; p < partitions; ++p) bits.skip(static_cast<uint64_t>(dimensions[classOf[p]]), rangeBits);
  return true;
}

bool readResidue(BitReader& bits, Residue& residue) {
  residue.type = bits.get(16);
  if (residue.type > 2) return false;
  residue.begin = bits.get(24);
  residue.end = bits.get(24);
  if (residue.end < residue.begin) return false;
  residue.partitionSize = bits.get(24) + 1;
  const int classifications = static_cast<int>(bits.get(6)) + 1;
  bits.get(8);
  uint32_t cascade[64];
  std::fill(std::begin(residue.passHasBooks), std::end(residue.passHasBooks), false);
  for (int c = 0; c < classifications; ++c) {
    const uint32_t low = bits.get(3);
    cascade[c] = (bits.get(1) ? bits.get(5) : 0) * 8 + low;
  }
  for (int c = 0; c < classifications; ++c)
    for (int pass = 0; pass < PASSES; ++pass)
      if (cascade[c] >> pass & 1) {
        bits.get(8);
        residue.passHasBooks[pass] = true;
      }
  return true;
}

// Nothing for 16 submaps; false where the decoder refuses the mapping.
std::optional<bool> readMapping(BitReader& bits, int channels, Mapping& mapping) {
  if (bits.get(16) != 0) return false;
  mapping.submaps = bits.get(1) ? static_cast<int>(bits.get(4)) + 1 : 1;
  if (mapping.submaps > MAX_SUBMAPS) return std::nullopt;
  if (bits.get(1)) {
    const int steps = static_cast<int>(bits.get(8)) + 1;
    if (steps > channels) return false;
    bits.skip(2 * static_cast<uint64_t>(steps), ilog(channels - 1));
  }
  if (bits.get(2) != 0) return false;
  mapping.channels.fill(0);
  for (int c = 0; c < channels; ++c) {
    const int submap = mapping.submaps > 1 ? static_cast<int>(bits.get(4)) : 0;
    if (submap >= mapping.submaps) return false;
    ++mapping.channels[submap];
  }
  for (int s = 0; s < mapping.submaps; ++s) {
    bits.get(8);
    bits.get(8);  // the floor
    mapping.residue[s] = static_cast<int>(bits.get(8));
  }
  return true;
}

// The residue work of one submap carrying `channels` channels, in a block of `blockSize`.
uint64_t residueUnits(const Residue& r, uint32_t blockSize, int channels) {
  const uint32_t actual = r.type == 2 ? blockSize : blockSize / 2;
  const uint64_t partitions = (std::min(r.end, actual) - std::min(r.begin, actual)) / r.partitionSize;
  const uint64_t values = partitions * r.partitionSize;
  const uint64_t bookPasses = std::count(std::begin(r.passHasBooks), std::end(r.passHasBooks), true);
  if (r.type == 2 && channels != 1) {
    // Interleaved: the channels are decoded as one vector; none at all is skipped.
    return channels == 0 ? 0 : PASSES * partitions * PARTITION_UNITS + bookPasses * values * VALUE_UNITS;
  }
  return PASSES * partitions * (PARTITION_UNITS + channels * CHANNEL_PARTITION_UNITS) +
         bookPasses * values * channels * VALUE_UNITS;
}

}  // namespace

std::optional<VorbisWork> CountVorbisWork(std::span<const uint8_t> file) {
  OggPackets packets(file);
  std::vector<uint8_t> identification, packet, setup;
  if (!packets.next(identification) || !packets.next(packet) || !packets.next(setup)) return std::nullopt;
  if (identification.size() < 30) return std::nullopt;
  const int channels = identification[11];
  const uint32_t blockSizes[2] = {1u << (identification[28] & 15), 1u << (identification[28] >> 4)};
  if (channels == 0 || (identification[28] & 15) > 13 || (identification[28] >> 4) > 13) return std::nullopt;

  BitReader bits(setup);
  bits.skip(7, 8);  // the packet type and "vorbis"
  const int codebooks = static_cast<int>(bits.get(8)) + 1;
  for (int i = 0; i < codebooks; ++i)
    if (!skipCodebook(bits)) return VorbisWork{};
  const int transforms = static_cast<int>(bits.get(6)) + 1;
  bits.skip(static_cast<uint64_t>(transforms), 16);
  const int floors = static_cast<int>(bits.get(6)) + 1;
  for (int i = 0; i < floors; ++i)
    if (!skipFloor(bits)) return VorbisWork{};
  std::vector<Residue> residues(bits.get(6) + 1);
  for (Residue& residue : residues)
    if (!readResidue(bits, residue)) return VorbisWork{};
  std::vector<Mapping> mappings(bits.get(6) + 1);
  for (Mapping& mapping : mappings) {
    const std::optional<bool> read = readMapping(bits, channels, mapping);
    if (!read) return std::nullopt;
    if (!*read) return VorbisWork{};
    for (int s = 0; s < mapping.submaps; ++s)
      if (mapping.residue[s] >= static_cast<int>(residues.size())) return VorbisWork{};
  }
  std::vector<Mode> modes(bits.get(6) + 1);
  for (Mode& mode : modes) {
    mode.longBlock = bits.get(1);
    bits.skip(2, 16);
    mode.mapping = static_cast<int>(bits.get(8));
    if (mode.mapping >= static_cast<int>(mappings.size())) return VorbisWork{};
  }

  // A packet of each mode: with every submap (the first, decoded as the decoder opens) and with only
  // those that carry a channel.
  std::vector<uint64_t> firstUnits, units;
  for (const Mode& mode : modes) {
    const uint32_t blockSize = blockSizes[mode.longBlock];
    const Mapping& mapping = mappings[mode.mapping];
    uint64_t all = PACKET_UNITS + uint64_t{blockSize} * channels * BLOCK_SAMPLE_UNITS, carrying = all;
    for (int s = 0; s < mapping.submaps; ++s) {
      const uint64_t submap = residueUnits(residues[mapping.residue[s]], blockSize, mapping.channels[s]);
      all += submap;
      if (mapping.channels[s] > 0) carrying += submap;
    }
    firstUnits.push_back(all);
    units.push_back(carrying);
  }

  // Every audio packet by its mode: the first bit is the packet type (0 for audio), the mode number
  // follows. An empty packet reads as zeros: an audio packet of mode 0.
  const int modeBits = ilog(static_cast<int64_t>(modes.size()) - 1);
  VorbisWork work;
  while (packets.next(packet)) {
    const uint8_t first = packet.empty() ? 0 : packet[0];
    if (first & 1) continue;
    const size_t mode = first >> 1 & ((1u << modeBits) - 1);
    if (mode < modes.size()) work.units += work.audioPackets == 0 ? firstUnits[mode] : units[mode];
    ++work.audioPackets;
  }
  return work;
}

}  // namespace vondrel
