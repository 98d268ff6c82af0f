// Sound readers: a Sun AU or Ogg Vorbis file held in memory becomes a SoundData, stereo int16 frames at
// 44100 frames per second, the only form the mixer plays.
//
// Neither reader resamples nor converts sample formats: a file at another rate is rejected with a hint
// how to convert it. Mono becomes frames with equal left and right. Runs on the main thread at load
// time, or on a decoding task of its own. Finding a file by package and path and choosing the reader by
// extension belong to the resource table.
//
// Limits: an AU sound is as long as its data (a frame per 2 or 4 bytes). A Vorbis sound is at most 10
// minutes at 44100 Hz (26,460,000 frames, 105.84 MB): one whose pages declare more is refused before
// decoding, one that decodes to more when its decoding passes the limit. It is decoded once, into room
// for its declared length (the limit's past half of it); a file that holds more, or declares nothing,
// grows its room to a sixteenth of the limit, then to the limit: the frames hold at most 158.76 MB
// while the room grows, and the room is cut to the sound when the sound fills less than half of it.
// The decoder's own memory has a budget of 4 MiB plus 64 bytes per byte of file (at most 256 MiB),
// each block counted at its size rounded up to 16 bytes plus 80 for the allocator's and the budget's
// records. Its work is counted before it decodes (vorbis_work.hpp): building the set-up (its codebooks
// sorted and placed entry by entry, its floors and residues), and what a packet of each mode costs
// whatever its bits say (the floors its flags can set, at the depth of the codebooks they search; the
// residues; the transform), from the set-up, summed over the file's audio packets. Past 1 G units
// (about a nanosecond each) the file is refused: before the decoder opens when its set-up and first
// packet pass it, else before any other packet; and so is a set-up that gives a mapping 16 submaps
// (the decoder's table holds 15). Submaps that carry no channel are skipped, the samples unchanged.
// 10 minutes of an encoder's output count 0.35 to 0.86 G (mono or stereo, 44.1 or 48 kHz, -q -1 to
// 10; up to 1.08 G when every block is a short one), the game's longest sound 0.08 G. In a release
// build 10 minutes take 0.25 to 0.5 s in the smallest packets, 0.4 to 0.75 s as a real sound of
// 0.5 MB, about 1 s as dense noise of 4.2 MB; a sound of any set-up within the bound about as long
// (0.75 to 1.7 s for the costliest ones and 0.6 to 1.3 s for 10 minutes of noise, both measured with
// every core busy).
#pragma once

#include <cstdint>

#include <span>

#include "core/audiotypes.hpp"
#include "core/stream.hpp"
#include "resources/vorbis_work.hpp"

namespace vondrel {

// One frame of AU data: a big-endian int16 per channel, left then right; one channel feeds both sides.
Sample readSample(Stream& stream, uint32_t channels);

// A Sun AU file from the stream's position: the header, then 16-bit big-endian PCM from the data
// offset to the end of the stream. The header's data size is not used; an encoding other than 16-bit
// linear PCM (3) is refused. No limit of its own: the frames take at most twice the stream's bytes.
SoundData ReadAU(Stream& stream);

// What a Vorbis read made the decoder do, counted as it does it (a refused read's too), for tests and
// benchmarks.
struct VorbisDecoding {
  uint64_t passes = 0;   // times the decoder began to open the file (to build its set-up)
  uint64_t packets = 0;  // audio packets it decoded, the one at each opening included
  uint64_t submaps = 0;  // submaps its mappings loop over, as its decode loop reads them
};

// An Ogg Vorbis file: the rest of the stream, decoded whole. A sound over 10 minutes raises
// "Only support sounds of at most 10 minutes (26460000 frames), but the ogg/vorbis file is longer".
// `decoding`, when given, receives what the decoder did, also when the file is refused.
SoundData ReadVorbis(Stream& stream, VorbisDecoding* decoding = nullptr);

// ReadVorbis from its count on: `work` is CountVorbisWork's for the bytes, which the checks before it
// have passed. Apart so that a test can hand it a count that falls short of the file: more packets or
// more submaps to loop over than counted are refused.
SoundData DecodeVorbis(std::span<const uint8_t> bytes, const VorbisWork& work, VorbisDecoding* decoding = nullptr);

}  // namespace vondrel
