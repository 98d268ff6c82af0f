// Linux backend of the sound output: ALSA's "default" playback device, 16-bit little-endian stereo,
// opened non-blocking, so that no call waits for the device without a limit: a busy device (held by
// another program), a full ring and a suspended device are waited for in SOUND_BUFFER_LOOK_STEP pauses
// that end once the caller's stop is set, and the close drops what is queued instead of draining it.
// What the library or a sound server can still hold inside one call is bounded by the mixer's stop,
// which waits for the audio thread only so long.
//
// It keeps the waveOut ring's behaviour: every buffer is queued once at open, and a buffer counts as
// done once the device has played past its last frame, which the backend works out from the frames
// written and the room ALSA reports. Asking ALSA costs a round trip to the sound server
// and every wake of the thread costs too, so the playback clock (platform/playback_clock) predicts when
// a buffer will be done: the wait sleeps until then and asks ALSA about once per buffer, 1 ms apart only
// while the device lags the prediction. Audio thread only.
//
// Leaves out: device choice, real-time scheduling (see SetTimeCriticalPriority).
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include "core/errors.hpp"
#include "platform/audio.hpp"
#include "platform/audio_output.hpp"
#include "platform/playback_clock.hpp"

namespace vondrel {

namespace {

// What the device's handle points at on Linux.
struct AlsaOutput {
  snd_pcm_t* pcm = nullptr;
  snd_pcm_uframes_t bufferFrames = 0;  // the size of ALSA's own ring, as granted
  uint64_t written = 0;                // frames handed to ALSA since open
  PlaybackClock clock;                 // when to ask ALSA how far it has played
};

AlsaOutput& outputOf(const SoundDevice& soundDevice) { return *static_cast<AlsaOutput*>(soundDevice.handle); }

void check(int result, const char* call) {
  if (result < 0) [[unlikely]]
    RaiseAlsaError(call, result, snd_strerror(result));
}

// The ring as waveOut would size it: one period per mixer buffer, all of them queued at once.
void configure(snd_pcm_t* pcm, uint32_t framesPerSecond, snd_pcm_uframes_t bufferFrames,
               snd_pcm_uframes_t periodFrames, AlsaOutput& output) {
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  check(snd_pcm_hw_params_any(pcm, hw), "snd_pcm_hw_params_any");
  check(snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED), "snd_pcm_hw_params_set_access");
  check(snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE), "snd_pcm_hw_params_set_format");
  check(snd_pcm_hw_params_set_channels(pcm, hw, 2), "snd_pcm_hw_params_set_channels");
  check(snd_pcm_hw_params_set_rate(pcm, hw, framesPerSecond, 0), "snd_pcm_hw_params_set_rate");
  // Near, not exact: a device may only offer nearby sizes; the done test below works with any ring.
  check(snd_pcm_hw_params_set_period_size_near(pcm, hw, &periodFrames, nullptr),
        "snd_pcm_hw_params_set_period_size_near");
  check(snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &bufferFrames), "snd_pcm_hw_params_set_buffer_size_near");
  check(snd_pcm_hw_params(pcm, hw), "snd_pcm_hw_params");
  check(snd_pcm_hw_params_get_buffer_size(hw, &output.bufferFrames), "snd_pcm_hw_params_get_buffer_size");

  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  check(snd_pcm_sw_params_current(pcm, sw), "snd_pcm_sw_params_current");
  // Like waveOut, play as soon as the first buffer is there.
  check(snd_pcm_sw_params_set_start_threshold(pcm, sw, 1), "snd_pcm_sw_params_set_start_threshold");
  check(snd_pcm_sw_params(pcm, sw), "snd_pcm_sw_params");
}

// Mends an underrun (the ring restarts empty), as waveOut plays on after one without a word, or a
// suspend, without waiting: snd_pcm_recover would wait for a suspended device to resume, a second at a
// time and without a limit. False while the device is still suspended: the caller looks again later.
// Any other error raises with the call that met it.
bool recover(AlsaOutput& output, int error, const char* call) {
  if (error == -ESTRPIPE) {
    const int resumed = snd_pcm_resume(output.pcm);
    if (resumed == -EAGAIN) return false;
    if (resumed == 0) return true;
    // A device that cannot resume starts again, empty.
  } else if (error != -EPIPE) {
    RaiseAlsaError(call, error, snd_strerror(error));
  }
  check(snd_pcm_prepare(output.pcm), "snd_pcm_prepare");
  output.clock.trusted = false;  // the ring restarted: ask again before predicting
  return true;
}

// The room in ALSA's ring; none while the device is suspended.
snd_pcm_uframes_t room(AlsaOutput& output) {
  snd_pcm_sframes_t avail = snd_pcm_avail(output.pcm);
  if (avail == -EPIPE || avail == -ESTRPIPE)
    return recover(output, static_cast<int>(avail), "snd_pcm_avail") ? output.bufferFrames : 0;
  check(static_cast<int>(avail), "snd_pcm_avail");
  return static_cast<snd_pcm_uframes_t>(avail);
}

// Hands the buffer to ALSA: true once all of it is in the ring, false when stop was set while the ring
// had no room for it.
bool writeFrames(AlsaOutput& output, SoundBufferHeader& header, const std::atomic<bool>& stop) {
  const Sample* frames = header.data;
  snd_pcm_uframes_t left = header.bufferLength / sizeof(Sample);
  header.user = static_cast<uintptr_t>(output.written + left);
  std::atomic_ref<uint32_t>(header.flags).store(0, std::memory_order_release);
  while (left > 0) {
    snd_pcm_sframes_t n = snd_pcm_writei(output.pcm, frames, left);
    // No room (-EAGAIN), or still suspended: look again after a pause. An underrun is mended and the
    // write repeated at once; anything else ends the output.
    if (n == -EAGAIN || (n < 0 && !recover(output, static_cast<int>(n), "snd_pcm_writei"))) {
      if (!PauseUnlessStopped(stop)) return false;
      continue;
    }
    if (n < 0) continue;
    frames += n;
    left -= static_cast<snd_pcm_uframes_t>(n);
    output.written += static_cast<uint64_t>(n);
  }
  return true;
}

// snd_pcm_open without blocking: a device that another program holds answers -EBUSY at once (a
// blocking open would wait until it is free) and is asked again after a pause, as long as stop is not
// set; nullptr once it is. Any other failure raises: an output that cannot be opened ends the program.
snd_pcm_t* openPcm(const std::atomic<bool>& stop) {
  for (;;) {
    if (stop.load()) return nullptr;
    snd_pcm_t* pcm = nullptr;
    const int opened = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (opened == -EBUSY || opened == -EAGAIN) {
      PauseUnlessStopped(stop);
      continue;
    }
    check(opened, "snd_pcm_open(default)");
    return pcm;
  }
}

}  // namespace

// >>public

SoundDevice OpenSoundDevice(uint32_t framesPerSecond, std::span<std::vector<Sample>> buffers,
                            const std::atomic<bool>& stop) {
  snd_pcm_t* pcm = openPcm(stop);
  if (pcm == nullptr) return {};
  SoundDevice result;
  auto* output = new AlsaOutput();
  output->pcm = pcm;
  result.handle = output;
  try {
    result.buffers = DescribeSoundBuffers(buffers);
    const snd_pcm_uframes_t periodFrames =
        result.buffers.empty() ? 256 : result.buffers[0].bufferLength / sizeof(Sample);
    const snd_pcm_uframes_t bufferFrames = periodFrames * std::max<size_t>(result.buffers.size(), 2);
    configure(pcm, framesPerSecond, bufferFrames, periodFrames, outputOf(result));
    outputOf(result).clock = StartPlaybackClock(framesPerSecond, MonotonicNanoseconds());
    for (SoundBufferHeader& header : result.buffers)
      if (!writeFrames(outputOf(result), header, stop)) break;
  } catch (...) {
    CloseSoundDevice(result);
    throw;
  }
  return result;
}

bool SoundBufferDone(SoundDevice& soundDevice, size_t buffer) {
  CheckSoundBufferIndex(soundDevice, buffer);
  SoundBufferHeader& header = soundDevice.buffers[buffer];
  if (HeaderDone(header)) return true;
  AlsaOutput& output = outputOf(soundDevice);
  const int64_t now = MonotonicNanoseconds();
  const uint64_t end = header.user;
  switch (LookAtBuffer(output.clock, end, now)) {
    case BufferLook::Playing:
      return false;
    case BufferLook::AskDevice: {
      const uint64_t played = PlayedFromRoom(output.written, output.bufferFrames, room(output));
      output.clock = AfterReport(output.clock, now, played, end);
      if (played < end) return false;
      break;
    }
    case BufferLook::Done:
      break;
  }
  header.flags |= SOUND_BUFFER_DONE;
  return true;
}

int64_t SoundBufferPause(SoundDevice& soundDevice, size_t buffer) {
  CheckSoundBufferIndex(soundDevice, buffer);
  return PauseBeforeLook(outputOf(soundDevice).clock, soundDevice.buffers[buffer].user, MonotonicNanoseconds(),
                         SOUND_BUFFER_LOOK_STEP);
}

bool WriteSoundData(SoundDevice& soundDevice, size_t buffer, const std::atomic<bool>& stop) {
  CheckSoundBufferIndex(soundDevice, buffer);
  return WaitForSoundBuffer(soundDevice, buffer, stop) &&
         writeFrames(outputOf(soundDevice), soundDevice.buffers[buffer], stop);
}

void CloseSoundDevice(SoundDevice& soundDevice) noexcept {
  if (soundDevice.handle == nullptr) return;
  AlsaOutput* output = &outputOf(soundDevice);
  // Non-blocking, neither waits for the queue to play out.
  snd_pcm_drop(output->pcm);
  snd_pcm_close(output->pcm);
  delete output;
  soundDevice.handle = nullptr;
  soundDevice.buffers.clear();
}

// Left at normal priority: real-time scheduling needs privileges, and a real-time thread that a
// misbehaving device keeps busy would starve a core.
void SetTimeCriticalPriority(std::thread&) noexcept {}

}  // namespace vondrel
