// Windows backend of the sound output: waveOut on the default device, without callback; the device sets
// each header's done flag from its own thread and the audio thread polls it, so that no call waits for
// the device except inside winmm itself (a driver that stops answering can hold waveOutReset or
// waveOutClose; the mixer's stop does not wait for it for ever). Audio thread only.
//
// Leaves out: device choice.
#include <windows.h>
#include <mmsystem.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>

#include "core/errors.hpp"
#include "platform/audio.hpp"
#include "platform/audio_output.hpp"

namespace vondrel {

static_assert(sizeof(WAVEHDR) == sizeof(SoundBufferHeader));
static_assert(offsetof(WAVEHDR, lpData) == offsetof(SoundBufferHeader, data));
static_assert(offsetof(WAVEHDR, dwBufferLength) == offsetof(SoundBufferHeader, bufferLength));
static_assert(offsetof(WAVEHDR, dwUser) == offsetof(SoundBufferHeader, user));
static_assert(offsetof(WAVEHDR, dwFlags) == offsetof(SoundBufferHeader, flags));
static_assert(offsetof(WAVEHDR, dwLoops) == offsetof(SoundBufferHeader, loops));
static_assert(offsetof(WAVEHDR, lpNext) == offsetof(SoundBufferHeader, next));
static_assert(offsetof(WAVEHDR, reserved) == offsetof(SoundBufferHeader, reserved));
static_assert(SOUND_BUFFER_DONE == WHDR_DONE);

namespace {

HWAVEOUT handleOf(const SoundDevice& soundDevice) { return static_cast<HWAVEOUT>(soundDevice.handle); }

WAVEHDR* headerOf(SoundDevice& soundDevice, size_t i) {
  return reinterpret_cast<WAVEHDR*>(&soundDevice.buffers[i]);
}

}  // namespace

// >>public

SoundDevice OpenSoundDevice(uint32_t framesPerSecond, std::span<std::vector<Sample>> buffers,
                            const std::atomic<bool>& stop) {
  if (stop.load()) return {};
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = framesPerSecond;
  format.nAvgBytesPerSec = framesPerSecond * 4;
  format.nBlockAlign = 4;
  format.wBitsPerSample = 16;
  format.cbSize = 0;

  SoundDevice result;
  HWAVEOUT handle = nullptr;
  CheckMultimediaResult(waveOutOpen(&handle, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), waveout_call::Open);
  result.handle = handle;
  try {
    result.buffers = DescribeSoundBuffers(buffers);
    for (size_t i = 0; i < result.buffers.size(); ++i) {
      CheckMultimediaResult(waveOutPrepareHeader(handle, headerOf(result, i), sizeof(WAVEHDR)),
                            waveout_call::PrepareAtOpen);
      CheckMultimediaResult(waveOutWrite(handle, headerOf(result, i), sizeof(WAVEHDR)), waveout_call::WriteAtOpen);
    }
  } catch (...) {
    CloseSoundDevice(result);
    throw;
  }
  return result;
}

bool SoundBufferDone(SoundDevice& soundDevice, size_t buffer) {
  CheckSoundBufferIndex(soundDevice, buffer);
  return HeaderDone(soundDevice.buffers[buffer]);
}

int64_t SoundBufferPause(SoundDevice& soundDevice, size_t buffer) {
  CheckSoundBufferIndex(soundDevice, buffer);
  return SOUND_BUFFER_LOOK_STEP;
}

bool WriteSoundData(SoundDevice& soundDevice, size_t buffer, const std::atomic<bool>& stop) {
  CheckSoundBufferIndex(soundDevice, buffer);
  if (!WaitForSoundBuffer(soundDevice, buffer, stop)) return false;
  CheckMultimediaResult(waveOutWrite(handleOf(soundDevice), headerOf(soundDevice, buffer), sizeof(WAVEHDR)),
                        waveout_call::WriteLater);
  return true;
}

void CloseSoundDevice(SoundDevice& soundDevice) noexcept {
  if (soundDevice.handle == nullptr) return;
  // Queued headers can be neither unprepared nor the device closed (WAVERR_STILLPLAYING): the reset
  // hands them all back, done.
  waveOutReset(handleOf(soundDevice));
  for (size_t i = 0; i < soundDevice.buffers.size(); ++i)
    waveOutUnprepareHeader(handleOf(soundDevice), headerOf(soundDevice, i), sizeof(WAVEHDR));
  waveOutClose(handleOf(soundDevice));
  soundDevice.handle = nullptr;
  soundDevice.buffers.clear();
}

void SetTimeCriticalPriority(std::thread& thread) noexcept {
  SetThreadPriority(static_cast<HANDLE>(pthread_gethandle(thread.native_handle())), THREAD_PRIORITY_TIME_CRITICAL);
}

}  // namespace vondrel
