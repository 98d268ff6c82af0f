// The portable part of the sound output (see audio_output.hpp). Runs on the audio thread.
#include "platform/audio_output.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include "core/errors.hpp"

namespace vondrel {

// Turns the mixer's buffers into device headers, checks buffer indexes, and reads the done flag
// with acquire ordering against the device thread. WaitForSoundBuffer loops on SoundBufferDone,
// sleeping between looks for as long as SoundBufferPause returns, and ends early once stop is set.
// PauseUnlessStopped is the fixed-step sleep for retries on a busy device or a full ring.
// MonotonicNanoseconds reads steady_clock, the time base for those pauses.
void CheckMultimediaResult(uint32_t result, std::string_view call) {
  if (result != 0) [[unlikely]]
    RaiseMultimediaError(call, result);
}

std::vector<SoundBufferHeader> DescribeSoundBuffers(std::span<std::vector<Sample>> buffers) {
  std::vector<SoundBufferHeader> headers;
  headers.reserve(buffers.size());
  for (std::vector<Sample>& buffer : buffers) {
    if (buffer.empty()) RaiseIndexEmpty();
    SoundBufferHeader header;
    header.data = buffer.data();
    // Bytes, not frames: 256 frames of 4 bytes give 1024.
    header.bufferLength = static_cast<uint32_t>(buffer.size() * sizeof(Sample));
    header.loops = 1;
    headers.push_back(header);
  }
  return headers;
}

void CheckSoundBufferIndex(const SoundDevice& soundDevice, size_t buffer) {
  const size_t count = soundDevice.buffers.size();
  if (count == 0) RaiseIndexEmpty();
  if (buffer >= count) RaiseIndexError(static_cast<int64_t>(buffer), 0, static_cast<int64_t>(count) - 1);
}

bool HeaderDone(SoundBufferHeader& header) {
  return (std::atomic_ref<uint32_t>(header.flags).load(std::memory_order_acquire) & SOUND_BUFFER_DONE) != 0;
}

namespace {

void pauseBeforeLook(SoundDevice& soundDevice, size_t buffer) {
  std::this_thread::sleep_for(std::chrono::nanoseconds(SoundBufferPause(soundDevice, buffer)));
}

}  // namespace

bool WaitForSoundBuffer(SoundDevice& soundDevice, size_t buffer, const std::atomic<bool>& stop) {
  return WaitUntilDoneOrStopped(
      stop, [&] { return SoundBufferDone(soundDevice, buffer); }, [&] { pauseBeforeLook(soundDevice, buffer); });
}

bool PauseUnlessStopped(const std::atomic<bool>& stop) {
  // Stop is checked before the sleep, so a set stop returns at once.
  if (stop.load()) return false;
  std::this_thread::sleep_for(std::chrono::nanoseconds(SOUND_BUFFER_LOOK_STEP));
  return true;
}

int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace vondrel
