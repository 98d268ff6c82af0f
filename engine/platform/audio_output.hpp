// The portable part of the sound output: describing the mixer's buffers to the device, the wait for a
// buffer the device has finished, the index check, and the examined waveOut results with the texts of
// their calls. Pure, so that it is tested on any platform; the backends call it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/audiotypes.hpp"
#include "platform/audio.hpp"

namespace vondrel {

// The waveOut calls whose results are examined, as the error messages show them.
namespace waveout_call {
inline constexpr std::string_view Open =
    "waveOutOpen(addr result.handle, WAVE_MAPPER, addr format, DWORD_PTR(0),\n"
    "            DWORD_PTR(0), CALLBACK_NULL)";
inline constexpr std::string_view PrepareAtOpen =
    "waveOutPrepareHeader(result.handle, addr result.buffers[i],\n"
    "                     UINT(sizeof(WAVEHDR)))";
inline constexpr std::string_view WriteAtOpen =
    "waveOutWrite(result.handle, addr result.buffers[i], UINT(sizeof(WAVEHDR)))";
inline constexpr std::string_view WriteLater =
    "waveOutWrite(soundDevice.handle, addr soundDevice.buffers[buffer],\n"
    "             UINT(sizeof(WAVEHDR)))";
}  // namespace waveout_call

// Raises "Exception" with "Windows multimedia error: <call> returned <result>" unless result is 0.
void CheckMultimediaResult(uint32_t result, std::string_view call);

// One header per buffer, in order: its first frame, its length in bytes, a loop count of 1, all else 0.
// A buffer of zero frames has no first frame to point at: "IndexDefect".
std::vector<SoundBufferHeader> DescribeSoundBuffers(std::span<std::vector<Sample>> buffers);

// "IndexDefect" unless buffer indexes the device's list.
void CheckSoundBufferIndex(const SoundDevice& soundDevice, size_t buffer);

// The done flag, which the device sets from its own thread.
bool HeaderDone(SoundBufferHeader& header);

// Looks at done() until it answers true, calling pause() between two looks: a buffer that is already
// done costs no pause.
template <class Done, class Pause>
void WaitUntilDone(Done&& done, Pause&& pause) {
  while (!done()) pause();
}

// WaitUntilDone that also ends once stop is set, which it looks at before every look at done(): true
// when done() answered true, false when the stop came first.
template <class Done, class Pause>
bool WaitUntilDoneOrStopped(const std::atomic<bool>& stop, Done&& done, Pause&& pause) {
  bool finished = false;
  WaitUntilDone([&] { return stop.load() || (finished = done()); }, pause);
  return finished;
}

// Waits until the device has finished the buffer, pausing between two looks as the backend's
// SoundBufferPause says, and ends early once stop is set: true when the buffer is done, false when the
// stop came first.
bool WaitForSoundBuffer(SoundDevice& soundDevice, size_t buffer, const std::atomic<bool>& stop);

// One SOUND_BUFFER_LOOK_STEP pause of a wait for the device (a busy device, a full ring), unless stop is
// set: false then, without the pause.
bool PauseUnlessStopped(const std::atomic<bool>& stop);

// The monotonic clock the audio thread times its passes and the device's progress by (nanoseconds).
int64_t MonotonicNanoseconds();

}  // namespace vondrel
