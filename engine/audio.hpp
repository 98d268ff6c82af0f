// The sound engine: the process-wide `mixer` with decoded sounds by name and named tracks, each with its
// level and its playing sounds, and the audio thread that mixes them into a ring of output buffers for
// the sound device (platform/audio).
//
// Threads: the game thread loads sounds, adds tracks, starts and stops sounds and sets levels; the audio
// thread only mixes. Both touch the mixer only while holding its one lock: the audio thread takes it for
// the fade update and then once per mixed frame, never while it waits for the device, so a game-thread
// call waits at most for one frame's mixing. Decoding a sound happens before the lock is taken.
//
// Stopping: at program end the main thread asks the audio thread to stop and waits for it, a second at
// most; the thread sees the request at its next look at the device (every wait for the device looks at
// it), closes the device and ends. A thread still inside a call to a device that stopped answering is
// left behind, with a warning on standard error. An error on the audio thread closes the device the
// same way and then ends the program with the report from that thread, unless the stop came first.
//
// Leaves out: removing sounds or tracks, pausing (every playback plays), starting a fade (the fade
// fields are honoured, but no operation sets them), restarting the thread once stopped.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/audiotypes.hpp"
#include "core/ordered_table.hpp"
#include "platform/audio.hpp"

namespace vondrel {

inline constexpr uint32_t FRAMES_PER_SECOND = 44100;
inline constexpr size_t OUTPUT_BUFFER_COUNT = 32;
inline constexpr size_t OUTPUT_BUFFER_FRAMES = 256;  // about 5.8 ms; the whole ring about 186 ms
// How long the stop waits for the audio thread: far beyond a buffer's time, which is all that a device
// that answers makes it wait.
inline constexpr std::chrono::milliseconds AUDIO_THREAD_STOP_WAIT{1000};

// One playing instance of a sound.
struct Playback {
  SoundData sound;        // shared with the mixer's table; keeps the sound alive while it plays
  int64_t position = 0;   // the next frame to play
  bool loop = false;
  float levelLeft = 1.0f;   // 0..1
  float levelRight = 1.0f;  // 0..1
  bool paused = false;    // never set by this engine
};

// A track's playbacks by id, in the order they were started (ids only grow).
using PlayingTable = std::vector<std::pair<uint64_t, Playback>>;

struct Track {
  PlayingTable playing;
  float level = 1.0f;        // 0..1
  float targetLevel = 0.0f;  // 0..1, the level a fade ends at
  double fadeTime = 0.0;     // seconds of fade left; 0: no fade
  double fadeStep = 0.0;     // level change per second during a fade
};

// The mixer's lock. It counts how often it was taken, so that tests can check how a mixing pass holds
// it; read the count only while no other thread uses the mixer.
class MixerLock {
 public:
  void lock() {
    mutex_.lock();
    ++acquisitions_;
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    ++acquisitions_;
    return true;
  }
  void unlock() { mutex_.unlock(); }
  uint64_t acquisitions() const noexcept { return acquisitions_; }

 private:
  std::mutex mutex_;
  uint64_t acquisitions_ = 0;  // changed only while held
};

// Constructed in its initial state: the track "" at level 1.0, no sounds, master level 1.0, no device.
struct Mixer {
  uint64_t playbackCounter = 0;  // the id of the next playback; game thread only
  OrderedTable<Track> tracks;
  OrderedTable<SoundData> sounds;
  float level = 1.0f;  // master level, 0..1
  SoundDevice device;
  MixerLock lock;      // guards all of the above
  // Audio thread only: OUTPUT_BUFFER_COUNT buffers of OUTPUT_BUFFER_FRAMES frames once the device is set
  // up, never resized afterwards (the device points into them).
  std::vector<std::vector<Sample>> outputBuffers;
  size_t currentBuffer = 0;  // the next buffer to fill
  int64_t lastUpdate = 0;    // monotonic clock of the previous pass, nanoseconds
  std::atomic<bool> stopping = false;  // set by the main thread at program end; the audio thread leaves its loop

  Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;
};

// The process-wide mixer and its thread. The mixer is made once and never released; the thread runs
// from StartMixerThread until StopMixerThread (empty before and after).
extern Mixer* mixer;
extern std::thread* audiothread;

// >>start-up

// Module start-up: allocates the mixer.
void initAudioModule();

// Puts the mixer in its initial state and starts the audio thread at time-critical priority (allocating
// the mixer first if the module start-up has not). Called once, before the game touches the mixer. An
// error on the audio thread, such as an output that cannot be opened, ends the program with the report,
// unless StopMixerThread came first.
void StartMixerThread();

// >>shutdown

// Asks the audio thread to stop and waits for it, AUDIO_THREAD_STOP_WAIT at most: it leaves its loop at
// its next look at the device (about a buffer's time away at most) and closes the device on its way
// out, so once this returns no thread mixes and the output is closed, as long as the device answers.
// A thread still inside a device call at the end of the wait is detached and left to the end of the
// process, with a warning on standard error. Main thread, at program end; does nothing when the thread
// is not running. Never waits for itself: called on the audio thread it only asks.
void StopMixerThread() noexcept;

// Stops the audio thread when it leaves its scope, on every way out, an error's included: a device
// still playing while the process is torn down can crash it (seen under Wine).
class MixerThreadStop {
 public:
  MixerThreadStop() = default;
  ~MixerThreadStop() { StopMixerThread(); }
  MixerThreadStop(const MixerThreadStop&) = delete;
  MixerThreadStop& operator=(const MixerThreadStop&) = delete;
};

// >>game thread

// Decodes the sound file at path in the resource package "default" (LoadAudio) and stores it under a
// name: assertion "audio(64, 3)" when the name is taken, checked before decoding. Decoding happens
// without the lock; the errors of the lookup and the readers store nothing. A path prefetched earlier
// takes the prefetched result (waiting for it when it is not done) instead of a second decoding.
// Defined in audio_load.cpp, so that what uses the mixer without it needs no resource table.
void LoadSound(Mixer& m, std::string_view name, std::string_view path);

// Starts decoding these files of the package "default" in the background, one task each, so that a
// later LoadSound or LoadSounds of them finds the work done. Nothing reaches the mixer here; an error
// of a decoding waits for the LoadSound of its path. Game thread only, like LoadSound.
void PrefetchSounds(std::span<const std::string_view> paths);
// Waits for the prefetched decodings that no LoadSound took and drops them, so that their threads end
// in the program's own time rather than inside the process's exit (a window closed during start-up
// leaves them untaken).
void DropPrefetchedSounds();
// Several sounds at once: the files are decoded side by side, one task each (or taken from a
// prefetch), and stored in the given order, each under the lock, with LoadSound's checks and errors.
// After a failure the sounds before the failing one are stored and the error of the first failing entry
// is raised, as if they were loaded one after another; the later entries are not stored.
struct SoundFile {
  std::string_view name;
  std::string_view path;  // in the resource package "default"
};
void LoadSounds(Mixer& m, std::span<const SoundFile> files);
// The same with a sound already decoded.
void LoadSound(Mixer& m, std::string_view name, SoundData sound);
// LoadSound's first step, under the lock: assertion "audio(64, 3)" when the name is taken.
void assertSoundNameFree(Mixer& m, std::string_view name);

// A new track with that level, no playbacks and no fade: assertion "audio(76, 3)" when the name is taken.
void AddTrack(Mixer& m, std::string_view name, float level);

// Starts a sound on a track and gives the playback's id (0, 1, 2 ... over the run, never reused). With
// stopOtherSounds the track's other playbacks end first. Assertions "audio(81, 3)" for an unknown track
// and "audio(82, 3)" for a sound never loaded.
uint64_t Play(Mixer& m, std::string_view soundName, std::string_view track, bool stopOtherSounds, bool loop,
              float levelLeft, float levelRight);
uint64_t Play(Mixer& m, std::string_view soundName, std::string_view track = "", bool stopOtherSounds = false,
              bool loop = false, float level = 1.0f);

// Ends every playback of the track: assertion "audio(134, 3)" for an unknown track.
void Stop(Mixer& m, std::string_view track);

// The master level.
void SetLevel(Mixer& m, float level);
// A track's level: "KeyError" for an unknown track.
void SetLevel(Mixer& m, std::string_view track, float level);
// A track's level: "KeyError" for an unknown track.
float GetLevel(Mixer& m, std::string_view track);

// Levels outside 0..1 (and NaN) are refused by every operation that stores one, with "RangeDefect".

// >>audio thread

// Where a mixing pass sends its buffer: the sound device on the audio thread, a recorder in tests.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  // Returns once the device has finished playing the buffer, or earlier once the mixer is stopping;
  // called without the mixer lock.
  virtual void WaitUntilDone(size_t buffer) = 0;
  // Hands the filled buffer to the device.
  virtual void Write(size_t buffer) = 0;
};

// The audio thread's body: sets up the buffers and the device, then mixes until the mixer is stopping.
// Ends by the stop or by an error, closing the device under the lock on the way out either way.
void audioWorker(Mixer& m);

// The audio thread's loop: passes until one finds the mixer stopping.
void mixUntilStopped(Mixer& m, SoundSink& sink);

// 32 zero buffers of 256 frames, and the device opened on them (which queues them all).
void setupDevice(Mixer& m);

// One pass: the fade update by the time since the previous pass (now: monotonic clock, nanoseconds),
// the wait for the current buffer, the mixing of its frames one at a time, its hand-over, and the
// advance to the next buffer. False when the mixer was stopping by the end of the wait: then the buffer
// is neither touched nor handed over.
bool updateSoundBuffer(Mixer& m, SoundSink& sink, int64_t now);

// >>mixing law

// Each channel times its level, truncated toward zero.
inline Sample applyLevel(Sample frame, float levelLeft, float levelRight) {
  return {static_cast<int16_t>(static_cast<double>(frame[0]) * static_cast<double>(levelLeft)),
          static_cast<int16_t>(static_cast<double>(frame[1]) * static_cast<double>(levelRight))};
}

inline int16_t clip(int64_t value) { return static_cast<int16_t>(std::clamp<int64_t>(value, -32768, 32767)); }

// Per channel, the clipped sum.
inline Sample mix(Sample a, Sample b) {
  return {clip(int64_t{a[0]} + int64_t{b[0]}), clip(int64_t{a[1]} + int64_t{b[1]})};
}

}  // namespace vondrel
