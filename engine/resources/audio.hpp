// Sound readers: a Sun AU or Ogg Vorbis file held in memory becomes a SoundData, stereo int16 frames at
// 44100 frames per second, the only form the mixer plays.
//
// Neither reader resamples nor converts sample formats: a file at another rate is rejected with a hint
// how to convert it. Mono becomes frames with equal left and right. Runs on the main thread at load
// time. Finding a file by package and path and choosing the reader by extension belong to the
// resource table.
#pragma once

#include <cstdint>

#include "core/audiotypes.hpp"
#include "core/stream.hpp"

namespace vondrel {

// One frame of AU data: a big-endian int16 per channel, left then right; one channel feeds both sides.
Sample readSample(Stream& stream, uint32_t channels);

// A Sun AU file from the stream's position: the header, then 16-bit big-endian PCM from the data
// offset to the end of the stream. The header's data size is not used; an encoding other than 16-bit
// linear PCM (3) is refused. No limit of its own: the frames take at most twice the stream's bytes.
SoundData ReadAU(Stream& stream);

// An Ogg Vorbis file: the rest of the stream, decoded whole.
SoundData ReadVorbis(Stream& stream);

}  // namespace vondrel
