// The mixer and the audio thread (see audio.hpp). The thread's start and stop come first, then the
// game-thread operations, then the audio thread's own work and its mixing pass.
//
// The audio thread writes no log lines (log handlers belong to the main thread) and allocates nothing
// per buffer: the output buffers are made once, finished playbacks are removed in place.
#include "audio.hpp"

#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/strformat.hpp"
#include "platform/audio_output.hpp"

namespace vondrel {

Mixer* mixer = nullptr;
std::thread* audiothread = nullptr;

namespace {

// Ready once the running audio thread has left its body, whichever way but the report.
std::future<void> audioThreadEnded;

// The run-time range check of a stored level.
void checkLevel(float level) {
  if (!(level >= 0.0f && level <= 1.0f)) RaiseRangeError(FormatFloat(level), "0.0", "1.0");
}

void resetMixer(Mixer& m) {
  std::lock_guard hold(m.lock);
  m.playbackCounter = 0;
  m.tracks.clear();
  m.tracks.insertOrAssign("", Track{});
  m.sounds.clear();
  m.level = 1.0f;
  m.outputBuffers.clear();
  m.currentBuffer = 0;
  m.lastUpdate = 0;
  m.stopping.store(false);
}

// The audio thread's sink: the mixer's sound device. Its wait gives up once the mixer is stopping, so
// that a device that stops reporting buffers done cannot keep the thread from ending.
class DeviceSink final : public SoundSink {
 public:
  DeviceSink(SoundDevice& device, const std::atomic<bool>& stopping) : device_(device), stopping_(stopping) {}
  void WaitUntilDone(size_t buffer) override { WaitForSoundBuffer(device_, buffer, stopping_); }
  void Write(size_t buffer) override { WriteSoundData(device_, buffer, stopping_); }

 private:
  SoundDevice& device_;
  const std::atomic<bool>& stopping_;
};

// Closes the device under the lock when the audio thread leaves its loop, by the stop or by an error.
class DeviceCloser {
 public:
  explicit DeviceCloser(Mixer& m) : m_(m) {}
  ~DeviceCloser() {
    std::lock_guard hold(m_.lock);
    CloseSoundDevice(m_.device);
  }
  DeviceCloser(const DeviceCloser&) = delete;
  DeviceCloser& operator=(const DeviceCloser&) = delete;

 private:
  Mixer& m_;
};

void updateFades(Mixer& m, int64_t dt) {
  for (auto& [name, track] : m.tracks) {
    if (track.fadeTime <= 0) continue;
    track.fadeTime -= static_cast<double>(dt) / 1e9;
    const double level = static_cast<double>(track.level) + track.fadeStep * static_cast<double>(dt) / 1e9;
    track.level = static_cast<float>(std::clamp(level, 0.0, 1.0));
    if (track.fadeTime <= 0) track.level = track.targetLevel;
  }
}

// One output frame: every playing sound at its level, added one after another with clipping. Called
// with the lock held.
Sample mixFrame(Mixer& m) {
  Sample frame{0, 0};
  for (auto& [name, track] : m.tracks) {
    const float trackLevel = m.level * track.level;
    bool anyFinished = false;
    for (auto& [id, playback] : track.playing) {
      if (playback.paused) continue;
      const std::vector<Sample>& frames = *playback.sound;
      const auto length = static_cast<int64_t>(frames.size());
      // A sound without frames ends here without a frame read.
      if (playback.position >= length) {
        anyFinished = true;
        continue;
      }
      const Sample value = frames[static_cast<size_t>(playback.position)];
      frame = mix(frame, applyLevel(value, trackLevel * playback.levelLeft, trackLevel * playback.levelRight));
      playback.position += 1;
      if (playback.position >= length) {
        if (playback.loop)
          playback.position = 0;
        else
          anyFinished = true;
      }
    }
    if (anyFinished)
      std::erase_if(track.playing, [](const auto& entry) {
        const Playback& p = entry.second;
        return !p.paused && p.position >= static_cast<int64_t>(p.sound->size());
      });
  }
  return frame;
}

}  // namespace

Mixer::Mixer() { tracks.insertOrAssign("", Track{}); }

// >>start-up

void initAudioModule() {
  if (mixer == nullptr) mixer = new Mixer();
}

void StartMixerThread() {
  initAudioModule();
  resetMixer(*mixer);
  Mixer* m = mixer;
  std::promise<void> ended;
  audioThreadEnded = ended.get_future();
  // The thread returns once stopped. The report of an error ends the process from this thread, unless
  // the stop was asked for first: the program is ending then, and the quit is not turned into a failure.
  audiothread = new std::thread([m, ended = std::move(ended)]() mutable {
    RunGuarded([m] {
      try {
        audioWorker(*m);
      } catch (...) {
        if (!m->stopping.load()) throw;
      }
    });
    ended.set_value();
  });
  LogDebug("Created audio thread");
  SetTimeCriticalPriority(*audiothread);
}

// >>shutdown

void StopMixerThread() noexcept {
  if (audiothread == nullptr) return;
  mixer->stopping.store(true);
  // The audio thread's own way out (an error) ends the process itself; joining itself would never end.
  if (audiothread->get_id() == std::this_thread::get_id()) return;
  if (audioThreadEnded.wait_for(AUDIO_THREAD_STOP_WAIT) == std::future_status::ready) {
    audiothread->join();
  } else {
    // Still inside a call to a device or sound server that stopped answering: the program ends without
    // the thread, as waiting on would never end. The mixer stays for it, being never released.
    audiothread->detach();
    std::fputs("Warning: the sound output did not answer within 1 s; quitting without closing it\n", stderr);
    std::fflush(stderr);
  }
  delete audiothread;
  audiothread = nullptr;
}

// >>game thread

namespace {

void checkSoundNameFree(const Mixer& m, std::string_view name) {
  Assert(!m.sounds.contains(name), {"audio", 64, 3}, "not (name in mixer.sounds)");
}

}  // namespace

void assertSoundNameFree(Mixer& m, std::string_view name) {
  std::lock_guard hold(m.lock);
  checkSoundNameFree(m, name);
}

void LoadSound(Mixer& m, std::string_view name, SoundData sound) {
  std::lock_guard hold(m.lock);
  checkSoundNameFree(m, name);
  m.sounds.insertOrAssign(name, std::move(sound));
}

void AddTrack(Mixer& m, std::string_view name, float level) {
  checkLevel(level);
  std::lock_guard hold(m.lock);
  Assert(!m.tracks.contains(name), {"audio", 76, 3}, "not (name in mixer.tracks)");
  Track track;
  track.level = level;
  m.tracks.insertOrAssign(name, std::move(track));
}

uint64_t Play(Mixer& m, std::string_view soundName, std::string_view track, bool stopOtherSounds, bool loop,
              float levelLeft, float levelRight) {
  checkLevel(levelLeft);
  checkLevel(levelRight);
  std::lock_guard hold(m.lock);
  Track* target = m.tracks.find(track);
  if (target == nullptr)
    RaiseAssertion({"audio", 81, 3}, "track in mixer.tracks", Str("Track '", track, "' does not exists"));
  const SoundData* sound = m.sounds.find(soundName);
  if (sound == nullptr) RaiseAssertion({"audio", 82, 3}, "soundName in mixer.sounds", Str(soundName, " not loaded"));
  if (stopOtherSounds) target->playing.clear();
  Playback playback;
  playback.sound = *sound;
  playback.loop = loop;
  playback.levelLeft = levelLeft;
  playback.levelRight = levelRight;
  const uint64_t id = m.playbackCounter;
  target->playing.emplace_back(id, std::move(playback));
  m.playbackCounter += 1;
  return id;
}

uint64_t Play(Mixer& m, std::string_view soundName, std::string_view track, bool stopOtherSounds, bool loop,
              float level) {
  return Play(m, soundName, track, stopOtherSounds, loop, level, level);
}

void Stop(Mixer& m, std::string_view track) {
  std::lock_guard hold(m.lock);
  Track* target = m.tracks.find(track);
  if (target == nullptr) RaiseAssertion({"audio", 134, 3}, "track in mixer.tracks");
  target->playing.clear();
}

void SetLevel(Mixer& m, float level) {
  checkLevel(level);
  std::lock_guard hold(m.lock);
  m.level = level;
}

void SetLevel(Mixer& m, std::string_view track, float level) {
  checkLevel(level);
  std::lock_guard hold(m.lock);
  m.tracks.at(track).level = level;
}

float GetLevel(Mixer& m, std::string_view track) {
  std::lock_guard hold(m.lock);
  return m.tracks.at(track).level;
}

// >>audio thread

void audioWorker(Mixer& m) {
  setupDevice(m);
  DeviceCloser closer(m);
  DeviceSink sink(m.device, m.stopping);
  mixUntilStopped(m, sink);
}

void mixUntilStopped(Mixer& m, SoundSink& sink) {
  while (updateSoundBuffer(m, sink, MonotonicNanoseconds())) {
  }
}

void setupDevice(Mixer& m) {
  for (size_t i = 0; i < OUTPUT_BUFFER_COUNT; ++i) m.outputBuffers.emplace_back(OUTPUT_BUFFER_FRAMES, Sample{0, 0});
  SoundDevice device = OpenSoundDevice(FRAMES_PER_SECOND, m.outputBuffers, m.stopping);
  std::lock_guard hold(m.lock);
  m.device = std::move(device);
}

bool updateSoundBuffer(Mixer& m, SoundSink& sink, int64_t now) {
  {
    std::lock_guard hold(m.lock);
    const int64_t dt = now - m.lastUpdate;
    m.lastUpdate = now;
    updateFades(m, dt);
  }
  const size_t index = m.currentBuffer;
  // The device may still be reading the buffer until it reports it done.
  sink.WaitUntilDone(index);
  if (m.stopping.load()) return false;
  std::vector<Sample>& buffer = m.outputBuffers[index];
  for (Sample& slot : buffer) {
    std::lock_guard hold(m.lock);
    slot = mixFrame(m);
  }
  sink.Write(index);
  m.currentBuffer = (index + 1) % m.outputBuffers.size();
  return true;
}

}  // namespace vondrel
