// Decoded sound: stereo frames of two int16 values at 44100 frames per second, shared by reference.
//
// Types only: the sound readers make SoundData, the mixer plays it. After reading nobody changes a
// sound; the mixer's table and every playing instance hold the same reference, so a playing sound
// stays alive on its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vondrel {

using Sample = std::array<int16_t, 2>;  // one frame: left, then right
static_assert(sizeof(Sample) == 4);

// Readers append frames (push_back) or size it once (resize) and copy into it.
using SoundData = std::shared_ptr<std::vector<Sample>>;

inline SoundData NewSoundData() { return std::make_shared<std::vector<Sample>>(); }

}  // namespace vondrel
