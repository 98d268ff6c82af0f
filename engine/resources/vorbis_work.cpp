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

// What one step of the decoder costs, in units of about a nanosecond of a release build: measured on
// set-ups that do little else (tests/fixtures/sound/vorbis_shapes.py; bench/vorbis_bench.cpp times the
// decoder alone on them beside their count), each rounded up against the residue's units measured in
// the same run.
constexpr uint64_t PACKET_UNITS = 500;          // a packet's fixed work: its header, output
constexpr uint64_t BLOCK_SAMPLE_UNITS = 5;      // a sample of a channel's block: transform, window, floor curve
constexpr uint64_t PARTITION_UNITS = 4;         // one residue partition in one pass
constexpr uint64_t CHANNEL_PARTITION_UNITS = 1; // a channel's share of it
constexpr uint64_t VALUE_UNITS = 1;             // a residue value decoded in one pass
constexpr int PASSES = 8;                       // the residue's passes over its partitions
constexpr int MAX_SUBMAPS = 15;                 // what the decoder's mapping table holds

constexpr uint64_t FLOOR_UNITS = 100;           // a channel's floor: its flag, first posts, loops
constexpr uint64_t FLOOR_PARTITION_UNITS = 10;  // a floor partition's class
constexpr uint64_t POST_UNITS = 6;              // a floor post: its prediction, its flags, its line
constexpr uint64_t SEARCH_UNITS = 2;            // a codeword search: the table look-up
constexpr uint64_t SEARCH_STEP_UNITS = 1;       // a step of a search past the table

constexpr uint64_t CODEBOOK_UNITS = 2000;       // a codebook's fixed set-up: its 1,024-entry table
constexpr uint64_t ENTRY_UNITS = 10;            // an entry: its length, codeword, table entries
constexpr uint64_t SORT_STEP_UNITS = 6;         // a sorted entry, per level of its sort and of its placing
constexpr uint64_t LOOKUP_UNITS = 20;           // a lookup value read, or one expanded
constexpr uint64_t LOOKUP_ENTRY_UNITS = 100;    // an entry whose values a lookup of type 1 expands
constexpr uint64_t BLOCK_UNITS = 600;           // a block of the decoder's memory, taken, recorded, freed
constexpr uint64_t CLASS_WORD_UNITS = 10;       // a residue's class word: a division and a remainder
constexpr uint64_t NEIGHBOUR_UNITS = 1;         // a floor post against another, finding neighbours

constexpr int FAST_CODEWORD_BITS = 10;  // codewords the decoder finds in its table, without a search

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

struct Codebook {
  uint32_t entries, dimensions;
  uint64_t search;  // the most one codeword search costs
};

struct Floor {
  uint64_t units;  // a channel's floor in one packet, at its most
};

struct Residue {
  uint32_t type, begin, end, partitionSize;
  bool passHasBooks[PASSES];
};

struct Mapping {
  int submaps;
  std::array<int, 16> residue;            // per submap
  std::array<int, 16> floor;              // per submap
  std::array<int, 16> channels;           // channels the submap carries
  std::vector<int> submapOf;              // per channel
};

struct Mode {
  bool longBlock;
  int mapping;
};

// One codebook into `book`, its set-up work added to `setup`; false where the decoder refuses it in a
// way that leaves the fields unknown.
//
// The decoder finds a codeword of up to 10 bits in a table. Any other it searches: by halving among
// the codebook's sorted codewords (those over 10 bits, or every used one of a sparse codebook), or
// where none are sorted by a walk of every entry (a codebook of at most 8 entries, or one whose
// codewords all fit the table, so that only a miss walks). A table that the short codewords fill
// (they use every 10-bit pattern) never misses. A sparse codebook that uses at least a quarter of
// its entries is made a plain one.
bool readCodebook(BitReader& bits, Codebook& book, uint64_t& setup) {
  if (bits.get(8) != 0x42 || bits.get(8) != 0x43 || bits.get(8) != 0x56) return false;
  int dimensions = static_cast<int>(bits.get(8));
  dimensions += static_cast<int>(bits.get(8) << 8);
  int entries = static_cast<int>(bits.get(8));
  entries += static_cast<int>(bits.get(8) << 8);
  entries += static_cast<int>(bits.get(8) << 16);
  if (dimensions == 0 || entries == 0) return false;  // the decoder refuses both
  bool sparse = false;
  uint64_t used = 0, long_ = 0;  // entries with a codeword, and those with one over 10 bits
  uint64_t patterns = 0;         // the 10-bit patterns that the short codewords take
  if (bits.get(1)) {  // ordered: runs of entries of each length
    int entry = 0;
    for (int length = static_cast<int>(bits.get(5)) + 1; entry < entries; ++length) {
      const int run = static_cast<int>(bits.get(ilog(entries - entry)));
      if (length >= 32 || entry + run > entries) return false;
      entry += run;
      if (length > FAST_CODEWORD_BITS) long_ += static_cast<uint64_t>(run);
      else patterns += static_cast<uint64_t>(run) << (FAST_CODEWORD_BITS - length);
    }
    used = static_cast<uint64_t>(entries);
  } else {
    // Past the packet's end every flag reads 0 (unused) and every length 1 (short): nothing more to count.
    sparse = bits.get(1);
    for (int entry = 0; entry < entries && !bits.past(); ++entry) {
      if (sparse && !bits.get(1)) continue;
      const uint32_t length = bits.get(5) + 1;
      if (length == 32) return false;
      ++used;
      if (length > FAST_CODEWORD_BITS) ++long_;
      else patterns += uint64_t{1} << (FAST_CODEWORD_BITS - length);
    }
    if (sparse && used >= static_cast<uint64_t>(entries >> 2)) sparse = false;
  }
  const uint64_t sorted = sparse ? used : long_;
  const bool halving = entries > 8 ? sorted > 0 : sparse;
  const bool walks = !halving && !sparse && patterns < uint64_t{1} << FAST_CODEWORD_BITS;
  book.entries = static_cast<uint32_t>(entries);
  book.dimensions = static_cast<uint32_t>(dimensions);
  book.search = SEARCH_UNITS + SEARCH_STEP_UNITS * (halving ? std::bit_width(sorted) : walks ? entries : 0);
  setup += CODEBOOK_UNITS + ENTRY_UNITS * static_cast<uint64_t>(entries) +
           SORT_STEP_UNITS * sorted * std::bit_width(sorted);

  const uint32_t lookup = bits.get(4);
  if (lookup > 2) return false;
  if (lookup > 0) {
    bits.skip(2, 32);  // minimum and delta
    const uint32_t valueBits = bits.get(4) + 1;
    bits.get(1);
    uint32_t values = 0;
    uint64_t expandedEntries = 0, expanded = 0;
    if (lookup == 1) {
      const int count = VorbisLookup1Values(entries, dimensions);
      if (count < 0) return false;
      values = static_cast<uint32_t>(count);
      expandedEntries = sparse ? sorted : static_cast<uint64_t>(entries);
      expanded = expandedEntries * static_cast<uint64_t>(dimensions);
    } else {
      values = static_cast<uint32_t>(entries) * static_cast<uint32_t>(dimensions);  // wraps, as the decoder's does
      expanded = values;
    }
    if (values == 0) return false;
    // The decoder reads every value, past the packet's end too, then expands them (a type-1 lookup
    // into every entry's dimensions).
    if (static_cast<int32_t>(values) > 0) {
      bits.skip(values, valueBits);
      setup += LOOKUP_UNITS * (values + expanded) + LOOKUP_ENTRY_UNITS * expandedEntries;
    }
  }
  return true;
}

// One floor: its set-up work added to `setup` and its work in a packet into `floor`; false where the
// decoder refuses it (a type other than 1, a codebook it does not have).
bool readFloor(BitReader& bits, const std::vector<Codebook>& books, Floor& floor, uint64_t& setup) {
  if (bits.get(16) != 1) return false;  // the decoder reads floors of type 1 only
  const int partitions = static_cast<int>(bits.get(5));
  int classOf[31];
  int maxClass = -1;
  for (int p = 0; p < partitions; ++p) maxClass = std::max(maxClass, classOf[p] = static_cast<int>(bits.get(4)));
  int dimensions[16] = {};
  uint64_t classSearch[16] = {};  // the class's codeword searches for a partition, at their most
  const auto search = [&](uint32_t book) { return book < books.size() ? books[book].search : 0; };
  for (int c = 0; c <= maxClass; ++c) {
    dimensions[c] = static_cast<int>(bits.get(3)) + 1;
    const int subclasses = static_cast<int>(bits.get(2));
    if (subclasses) {
      const uint32_t master = bits.get(8);
      if (master >= books.size()) return false;
      classSearch[c] = search(master);
    }
    uint64_t deepest = 0;
    for (int k = 0; k < 1 << subclasses; ++k) {
      const uint32_t book = bits.get(8);  // the book's number plus one; 0 for none
      if (book > books.size()) return false;
      if (book > 0) deepest = std::max(deepest, search(book - 1));
    }
    classSearch[c] += static_cast<uint64_t>(dimensions[c]) * deepest;
  }
  bits.get(2);
  const int rangeBits = static_cast<int>(bits.get(4));
  uint64_t posts = 2;
  floor.units = FLOOR_UNITS;
  for (int p = 0; p < partitions; ++p) {
    bits.skip(static_cast<uint64_t>(dimensions[classOf[p]]), rangeBits);
    posts += static_cast<uint64_t>(dimensions[classOf[p]]);
    floor.units += FLOOR_PARTITION_UNITS + classSearch[classOf[p]];
  }
  floor.units += POST_UNITS * posts;
  setup += NEIGHBOUR_UNITS * posts * posts;
  return true;
}

// One residue; its table of class words (a block of the class book's dimensions per entry) added to
// `setup`. False where the decoder refuses it.
bool readResidue(BitReader& bits, const std::vector<Codebook>& books, Residue& residue, uint64_t& setup) {
  residue.type = bits.get(16);
  if (residue.type > 2) return false;
  residue.begin = bits.get(24);
  residue.end = bits.get(24);
  if (residue.end < residue.begin) return false;
  residue.partitionSize = bits.get(24) + 1;
  const int classifications = static_cast<int>(bits.get(6)) + 1;
  const uint32_t classBook = bits.get(8);
  if (classBook >= books.size()) return false;
  uint32_t cascade[64];
  std::fill(std::begin(residue.passHasBooks), std::end(residue.passHasBooks), false);
  for (int c = 0; c < classifications; ++c) {
    const uint32_t low = bits.get(3);
    cascade[c] = (bits.get(1) ? bits.get(5) : 0) * 8 + low;
  }
  for (int c = 0; c < classifications; ++c)
    for (int pass = 0; pass < PASSES; ++pass)
      if (cascade[c] >> pass & 1) {
        if (bits.get(8) >= books.size()) return false;
        residue.passHasBooks[pass] = true;
      }
  const Codebook& book = books[classBook];
  setup += uint64_t{book.entries} * (BLOCK_UNITS + CLASS_WORD_UNITS * book.dimensions);
  return true;
}

// Nothing for 16 submaps; false where the decoder refuses the mapping.
std::optional<bool> readMapping(BitReader& bits, int channels, size_t floors, Mapping& mapping) {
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
  mapping.submapOf.assign(static_cast<size_t>(channels), 0);
  for (int c = 0; c < channels; ++c) {
    const int submap = mapping.submaps > 1 ? static_cast<int>(bits.get(4)) : 0;
    if (submap >= mapping.submaps) return false;
    ++mapping.channels[submap];
    mapping.submapOf[c] = submap;
  }
  for (int s = 0; s < mapping.submaps; ++s) {
    bits.get(8);
    mapping.floor[s] = static_cast<int>(bits.get(8));
    if (mapping.floor[s] >= static_cast<int>(floors)) return false;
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

// A packet of a mode: with every submap (the first, decoded as the decoder opens) or with only those
// that carry a channel; and the floors of the channels from each one on.
struct ModeUnits {
  uint64_t first, later;
  std::vector<uint64_t> floorsFrom;  // per channel, and 0 past the last
};

// The floors a packet of `mode` may make the decoder decode. Each channel's floor starts with a flag:
// while the flags read 0 (or past the packet's end, where every read gives 0) the next channel's
// flag is the next bit; after a flag set, the floor's bits are the packet's to say, so that floor and
// those of the channels after it are counted in full. At most a step a bit of the packet.
uint64_t floorUnits(std::span<const uint8_t> packet, size_t flagAt, const std::vector<uint64_t>& floorsFrom) {
  size_t at = flagAt;
  for (size_t channel = 0; channel + 1 < floorsFrom.size(); ++channel, ++at) {
    if (at >= packet.size() * 8) return 0;
    if (packet[at / 8] >> (at % 8) & 1) return floorsFrom[channel];
  }
  return 0;
}

}  // namespace

std::optional<VorbisWork> CountVorbisWork(std::span<const uint8_t> file) {
  OggPackets packets(file);
  std::vector<uint8_t> identification, packet, setupPacket;
  if (!packets.next(identification) || !packets.next(packet) || !packets.next(setupPacket)) return std::nullopt;
  if (identification.size() < 30) return std::nullopt;
  const int channels = identification[11];
  const uint32_t blockSizes[2] = {1u << (identification[28] & 15), 1u << (identification[28] >> 4)};
  if (channels == 0 || (identification[28] & 15) > 13 || (identification[28] >> 4) > 13) return std::nullopt;

  uint64_t setup = 0;
  BitReader bits(setupPacket);
  bits.skip(7, 8);  // the packet type and "vorbis"
  std::vector<Codebook> codebooks(bits.get(8) + 1);
  for (Codebook& book : codebooks)
    if (!readCodebook(bits, book, setup)) return VorbisWork{};
  const int transforms = static_cast<int>(bits.get(6)) + 1;
  bits.skip(static_cast<uint64_t>(transforms), 16);
  std::vector<Floor> floors(bits.get(6) + 1);
  for (Floor& floor : floors)
    if (!readFloor(bits, codebooks, floor, setup)) return VorbisWork{};
  std::vector<Residue> residues(bits.get(6) + 1);
  for (Residue& residue : residues)
    if (!readResidue(bits, codebooks, residue, setup)) return VorbisWork{};
  std::vector<Mapping> mappings(bits.get(6) + 1);
  uint64_t submaps = 0;  // that carry a channel, over every mapping
  for (Mapping& mapping : mappings) {
    const std::optional<bool> read = readMapping(bits, channels, floors.size(), mapping);
    if (!read) return std::nullopt;
    if (!*read) return VorbisWork{};
    for (int s = 0; s < mapping.submaps; ++s) {
      if (mapping.residue[s] >= static_cast<int>(residues.size())) return VorbisWork{};
      if (mapping.channels[s] > 0) ++submaps;
    }
  }
  std::vector<Mode> modes(bits.get(6) + 1);
  for (Mode& mode : modes) {
    mode.longBlock = bits.get(1);
    bits.skip(2, 16);
    mode.mapping = static_cast<int>(bits.get(8));
    if (mode.mapping >= static_cast<int>(mappings.size())) return VorbisWork{};
  }

  std::vector<ModeUnits> modeUnits;
  for (const Mode& mode : modes) {
    const uint32_t blockSize = blockSizes[mode.longBlock];
    const Mapping& mapping = mappings[mode.mapping];
    ModeUnits units{};
    units.first = PACKET_UNITS + uint64_t{blockSize} * channels * BLOCK_SAMPLE_UNITS;
    units.later = units.first;
    for (int s = 0; s < mapping.submaps; ++s) {
      const uint64_t submap = residueUnits(residues[mapping.residue[s]], blockSize, mapping.channels[s]);
      units.first += submap;
      if (mapping.channels[s] > 0) units.later += submap;
    }
    units.floorsFrom.assign(static_cast<size_t>(channels) + 1, 0);
    for (int c = channels; c-- > 0;)
      units.floorsFrom[c] = units.floorsFrom[c + 1] + floors[mapping.floor[mapping.submapOf[c]]].units;
    modeUnits.push_back(std::move(units));
  }

  // Every audio packet by its mode: the first bit is the packet type (0 for audio), the mode number
  // follows, then a long block's two window flags, then the first channel's floor flag. An empty
  // packet reads as zeros: an audio packet of mode 0 without floors.
  const int modeBits = ilog(static_cast<int64_t>(modes.size()) - 1);
  VorbisWork work{.units = setup, .openingUnits = setup, .submaps = submaps};
  while (packets.next(packet)) {
    const uint8_t first = packet.empty() ? 0 : packet[0];
    if (first & 1) continue;
    const size_t mode = first >> 1 & ((1u << modeBits) - 1);
    if (mode < modes.size()) {
      const ModeUnits& units = modeUnits[mode];
      const size_t flagAt = 1 + modeBits + (modes[mode].longBlock ? 2 : 0);
      const uint64_t packetUnits =
          (work.audioPackets == 0 ? units.first : units.later) + floorUnits(packet, flagAt, units.floorsFrom);
      work.units += packetUnits;
      if (work.audioPackets == 0) work.openingUnits += packetUnits;
    }
    ++work.audioPackets;
  }
  return work;
}

}  // namespace vondrel
