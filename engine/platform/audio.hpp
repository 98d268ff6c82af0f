// The sound output: the default output device for 16-bit stereo PCM, fed from a fixed ring of sample
// buffers that the mixer owns. Open queues every buffer once; afterwards a buffer goes back to the device
// whenever the device has finished playing it. Audio thread only.
//
// Each backend (windows/ with waveOut, linux/ with ALSA) implements the functions below; the pure parts
// (the buffer headers, the wait for a done buffer, the checked results and their texts) live in
// platform/audio_output. Leaves out: choosing a device, other formats, pausing, volume.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "core/audiotypes.hpp"

namespace vondrel {

// One buffer as the device sees it. The layout is that of the Win32 WAVEHDR record (48 bytes), which
// the Windows backend hands to waveOut as it is; the ALSA backend keeps the same records.
struct SoundBufferHeader {
  Sample* data = nullptr;     // the buffer's first frame
  uint32_t bufferLength = 0;  // bytes: frames x 4
  uint32_t bytesRecorded = 0;
  uintptr_t user = 0;         // ALSA backend: the stream position (frames) at which this buffer ends
  uint32_t flags = 0;         // bit 0: done; written by the device's own thread on Windows
  uint32_t loops = 0;
  SoundBufferHeader* next = nullptr;
  uintptr_t reserved = 0;
};
static_assert(sizeof(SoundBufferHeader) == 48 || sizeof(void*) != 8);

inline constexpr uint32_t SOUND_BUFFER_DONE = 0x1;  // WHDR_DONE

inline constexpr int64_t SOUND_BUFFER_LOOK_STEP = 1'000'000;  // nanoseconds between two looks at a playing buffer

// The open output. Move-only: the device holds the headers' addresses, which a move of the vector keeps.
struct SoundDevice {
  void* handle = nullptr;                  // HWAVEOUT on Windows; the ALSA backend's output record on Linux
  std::vector<SoundBufferHeader> buffers;  // one per mixer buffer, in the mixer's order

  SoundDevice() = default;
  SoundDevice(SoundDevice&& other) noexcept : handle(other.handle), buffers(std::move(other.buffers)) {
    other.handle = nullptr;
  }
  SoundDevice& operator=(SoundDevice&& other) noexcept {
    handle = other.handle;
    buffers = std::move(other.buffers);
    other.handle = nullptr;
    return *this;
  }
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;
};

// Opens the default output at framesPerSecond (16-bit stereo) and queues every buffer once, in order,
// with what it holds. The buffers must neither move nor change size while the device exists. A device
// that cannot be opened, or refuses a buffer, raises "Exception"; a buffer of zero frames "IndexDefect".
// A device that another program holds is waited for. Every wait ends once stop is set: the result is
// then empty when nothing was opened yet, else open with fewer buffers queued (closed as always).
SoundDevice OpenSoundDevice(uint32_t framesPerSecond, std::span<std::vector<Sample>> buffers,
                            const std::atomic<bool>& stop);

// Whether the device has finished playing the buffer (it may then be refilled). Raises "IndexDefect"
// for an index outside the list.
bool SoundBufferDone(SoundDevice& soundDevice, size_t buffer);

// The pause before the next look at a buffer that is not done (nanoseconds): SOUND_BUFFER_LOOK_STEP on
// Windows, whose device sets the done flag at any moment; on Linux until the buffer is predicted done,
// and SOUND_BUFFER_LOOK_STEP while the device lags the prediction. Same index check as SoundBufferDone.
int64_t SoundBufferPause(SoundDevice& soundDevice, size_t buffer);

// Waits (pausing as SoundBufferPause says) until the device has finished the buffer, then queues it
// again: true once queued, false when stop was set first (the buffer is then queued in part or not at
// all). Raises "IndexDefect" for an index outside the list and "Exception" when the device refuses it.
bool WriteSoundData(SoundDevice& soundDevice, size_t buffer, const std::atomic<bool>& stop);

// Stops the output at once, dropping what is queued, then releases the buffers and the device; failures
// are ignored. The device is empty afterwards. Closed this way before the program ends, the output
// leaves no playing to the operating system's teardown.
void CloseSoundDevice(SoundDevice& soundDevice) noexcept;

// Raises the audio thread to time-critical priority where the platform allows it; the result is not
// examined.
void SetTimeCriticalPriority(std::thread& thread) noexcept;

}  // namespace vondrel
