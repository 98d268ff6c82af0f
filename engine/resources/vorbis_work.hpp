// The work of decoding a Vorbis file, counted before the decoder does it: from the set-up header (its
// block sizes, residues, mappings, submaps and modes) the most a packet of each mode can cost, summed
// over the audio packets the file's pages hold.
//
// A packet's work is what the decoder's loops do for it whatever its bits say: a fixed part, the
// transform and windows of its block per channel, and for each submap that carries a channel eight
// passes over the residue's partitions (per channel, and the values of each partition). An empty
// packet costs as much as a full one: it decodes as the first mode with no floor, and the loops still
// run. Units are about a nanosecond of a release build's decoding.
//
// The set-up is walked as the decoder reads it: the same fields in the same order, zeros past the
// packet's end, so that a set-up the decoder accepts is read the same here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vondrel {

// The most decoding work a Vorbis file may ask for (about a nanosecond each): 10 minutes of an
// encoder's output count 0.68 to 0.77 G, the game's longest sound 0.08 G. A set-up's packets within it
// decode in about as long as 10 minutes of a real sound.
inline constexpr uint64_t MAX_VORBIS_WORK = 1'000'000'000;

struct VorbisWork {
  uint64_t units = 0;         // the whole file's decoding, channel-less submaps skipped after its first packet
  uint64_t audioPackets = 0;  // the audio packets the pages hold, the one decoded at opening included
};

// The work of the file: nothing when it has no set-up header to walk, or when a mapping of the set-up
// has 16 submaps (the decoder's table holds 15, and a 16th overwrites the first submap's residue).
std::optional<VorbisWork> CountVorbisWork(std::span<const uint8_t> file);

}  // namespace vondrel
