// The work of decoding a Vorbis file, counted before the decoder does it: the set-up's own work, and
// from the set-up header (its codebooks, floors, block sizes, residues, mappings, submaps and modes) the
// most a packet of each mode can cost, summed over the audio packets the file's pages hold.
//
// The set-up's work is what the decoder does to build it: each codebook's entries read, given their
// codewords, sorted (n log n) and placed by a binary search each, its values expanded; each floor's
// posts sorted and given their neighbours (their number squared); each residue's table of class words,
// a block of the decoder's memory per entry of its class book, each class word found by a division.
//
// A packet's work is what the decoder's loops do for it whatever its bits say: a fixed part, the
// transform and windows of its block per channel, the floor of every channel (the decoder reads a
// codeword past the packet's end as a miss and goes on, so a one-byte packet can ask for all of it:
// its partitions, a codeword search per partition and per post at the depth of the codebook it
// searches, every post's prediction and the curve through the posts), and for each submap that carries
// a channel eight passes over the residue's partitions (per channel, and the values of each partition).
// An empty packet costs its residue and transform as a full one: it decodes as the first mode with no
// floor, and the loops still run. The decoder reads floors of type 1 only (it refuses a set-up with a
// floor of type 0). Units are about a nanosecond of a release build's decoding.
//
// The set-up is walked as the decoder reads it: the same fields in the same order, zeros past the
// packet's end, so that a set-up the decoder accepts is read the same here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vondrel {

// The most decoding work a Vorbis file may ask for (about a nanosecond each): 10 minutes of an
// encoder's output count 0.35 to 0.86 G (up to 1.08 G when every block is a short one), the game's
// longest sound 0.08 G. A set-up and its packets within it decode in about as long as 10 minutes of a
// real sound.
inline constexpr uint64_t MAX_VORBIS_WORK = 1'000'000'000;

struct VorbisWork {
  uint64_t units = 0;         // the whole file's decoding, set-up included, channel-less submaps skipped after its first packet
  uint64_t openingUnits = 0;  // of which the decoder's opening: the set-up and the first audio packet
  uint64_t audioPackets = 0;  // the audio packets the pages hold, the one decoded at opening included
  uint64_t submaps = 0;       // that carry a channel, over every mapping: all `units` prices after the first packet
};

// The work of the file: nothing when it has no set-up header to walk, or when a mapping of the set-up
// has 16 submaps (the decoder's table holds 15, and a 16th overwrites the first submap's residue).
std::optional<VorbisWork> CountVorbisWork(std::span<const uint8_t> file);

}  // namespace vondrel
