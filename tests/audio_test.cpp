// The mixer: its game-thread operations and their errors, the mixing law, and mixing passes against a
// recording sink with the clock given by the test, including how a pass holds the lock.
#include "audio.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "resources.hpp"
#include "support/expect_error.hpp"

namespace vondrel {
namespace {

using test::ExpectAssertion;
using test::ExpectError;
using namespace std::chrono_literals;

// Frame i is (i + 1, -(i + 1)): every frame tells where it came from.
SoundData Ramp(int frames) {
  SoundData sound = NewSoundData();
  for (int i = 0; i < frames; ++i) sound->push_back({static_cast<int16_t>(i + 1), static_cast<int16_t>(-(i + 1))});
  return sound;
}

SoundData Constant(int16_t left, int16_t right, int frames = 1000) {
  SoundData sound = NewSoundData();
  sound->assign(static_cast<size_t>(frames), Sample{left, right});
  return sound;
}

// Records what a mixing pass hands to the device, and what the pass looked like when it waited. With
// stopAtWait it plays the main thread asking the mixer to stop while that wait (counted from 1) runs.
class RecordingSink final : public SoundSink {
 public:
  explicit RecordingSink(Mixer& m) : m_(m) {}

  struct Call {
    char what;  // 'w' wait, 'W' write
    size_t buffer;
    uint64_t acquisitions;  // the lock's count at the call
  };
  std::vector<Call> calls;
  std::vector<std::vector<Sample>> written;  // a copy of each written buffer
  std::vector<std::vector<Sample>> atWait;   // the buffer's content when the pass waited for it
  bool probeLock = false;                    // whether another thread could take the lock during the wait
  bool lockWasFree = false;
  size_t stopAtWait = 0;
  size_t waits = 0;

  void WaitUntilDone(size_t buffer) override {
    calls.push_back({'w', buffer, m_.lock.acquisitions()});
    waits += 1;
    if (waits == stopAtWait) m_.stopping = true;
    // A loop that missed the stop would never end.
    if (stopAtWait != 0 && waits > stopAtWait + 100) throw std::runtime_error("the loop went on after the stop");
    atWait.push_back(m_.outputBuffers[buffer]);
    if (probeLock)
      lockWasFree = std::async(std::launch::async, [this] {
                      if (!m_.lock.try_lock()) return false;
                      m_.lock.unlock();
                      return true;
                    }).get();
  }
  void Write(size_t buffer) override {
    calls.push_back({'W', buffer, m_.lock.acquisitions()});
    written.push_back(m_.outputBuffers[buffer]);
  }

 private:
  Mixer& m_;
};

// A mixer with its ring set up as the audio thread sets it up, but no device.
class MixerTest : public testing::Test {
 protected:
  MixerTest() : sink(m) { m.outputBuffers.assign(OUTPUT_BUFFER_COUNT, std::vector<Sample>(OUTPUT_BUFFER_FRAMES)); }

  // One pass, 1 ms of clock after the previous one.
  const std::vector<Sample>& Pass() {
    now += 1'000'000;
    updateSoundBuffer(m, sink, now);
    return sink.written.back();
  }

  Mixer m;
  RecordingSink sink;
  int64_t now = 1'000'000'000;
};

// >>mixing law

TEST(MixingLaw, LevelsTruncateTowardZeroAndSumsClip) {
  struct LevelCase {
    int16_t value;
    float level;
    int16_t expected;
  };
  for (const LevelCase& c : std::vector<LevelCase>{
           {-32768, 0.5f, -16384}, {3, 0.5f, 1}, {-3, 0.5f, -1}, {32767, 1.0f, 32767}, {1000, 0.0f, 0}, {999, 0.3f, 299}}) {
    SCOPED_TRACE(testing::Message() << c.value << " at " << c.level);
    EXPECT_EQ(applyLevel({c.value, 0}, c.level, 1.0f), (Sample{c.expected, 0}));
    EXPECT_EQ(applyLevel({0, c.value}, 1.0f, c.level), (Sample{0, c.expected}));
  }

  struct MixCase {
    Sample a, b, expected;
  };
  for (const MixCase& c : std::vector<MixCase>{{{30000, -30000}, {10000, -10000}, {32767, -32768}},
                                               {{100, 32767}, {-50, 0}, {50, 32767}},
                                               {{-32768, 32767}, {32767, -32768}, {-1, -1}}}) {
    SCOPED_TRACE(testing::Message() << c.a[0] << "," << c.a[1] << " + " << c.b[0] << "," << c.b[1]);
    EXPECT_EQ(mix(c.a, c.b), c.expected);
  }
  EXPECT_EQ(clip(-40000), -32768);
  EXPECT_EQ(clip(40000), 32767);
}

// >>game-thread operations

TEST_F(MixerTest, StartsWithTheEmptyNamedTrackAtFullLevel) {
  EXPECT_EQ(m.tracks.size(), 1u);
  EXPECT_EQ(GetLevel(m, ""), 1.0f);
  EXPECT_EQ(m.level, 1.0f);
  EXPECT_EQ(m.playbackCounter, 0u);
  EXPECT_TRUE(m.sounds.empty());
}

TEST_F(MixerTest, PlaybackIdsCountUpAndStoppingEndsPlaybacks) {
  LoadSound(m, "tone", Ramp(10));
  AddTrack(m, "fx", 0.5f);
  EXPECT_EQ(GetLevel(m, "fx"), 0.5f);

  EXPECT_EQ(Play(m, "tone", "fx", false, false, 1.0f), 0u);
  EXPECT_EQ(Play(m, "tone", "fx", false, true, 0.25f, 0.75f), 1u);
  EXPECT_EQ(Play(m, "tone", "fx"), 2u);
  const Playback& second = m.tracks.at("fx").playing[1].second;
  EXPECT_TRUE(second.loop);
  EXPECT_EQ(second.levelLeft, 0.25f);
  EXPECT_EQ(second.levelRight, 0.75f);
  EXPECT_EQ(second.sound, *m.sounds.find("tone"));  // the stored sound itself, not a copy

  // Stopping the others leaves only the new playback.
  EXPECT_EQ(Play(m, "tone", "fx", true, false, 1.0f), 3u);
  ASSERT_EQ(m.tracks.at("fx").playing.size(), 1u);
  EXPECT_EQ(m.tracks.at("fx").playing[0].first, 3u);

  Play(m, "tone", "", false, false, 1.0f);
  Stop(m, "fx");
  EXPECT_TRUE(m.tracks.at("fx").playing.empty());
  EXPECT_EQ(m.tracks.at("").playing.size(), 1u);  // other tracks play on
  EXPECT_EQ(Play(m, "tone", "fx"), 5u);            // ids are never reused

  SetLevel(m, 0.2f);
  SetLevel(m, "fx", 0.7f);
  EXPECT_EQ(m.level, 0.2f);
  EXPECT_EQ(GetLevel(m, "fx"), 0.7f);
}

TEST_F(MixerTest, MisuseFailsWithTheOperationsMessages) {
  LoadSound(m, "tone", Ramp(10));
  AddTrack(m, "fx", 1.0f);
  struct Case {
    const char* what;
    std::function<void()> body;
    const char* kind;
    const char* message;
  };
  const Case cases[] = {
      {"Play on a track never added", [&] { Play(m, "tone", "nope", false, false, 1.0f); }, "AssertionDefect",
       "audio(81, 3) `track in mixer.tracks` Track 'nope' does not exists"},
      {"Play of a sound never loaded", [&] { Play(m, "boom", "fx", false, false, 1.0f); }, "AssertionDefect",
       "audio(82, 3) `soundName in mixer.sounds` boom not loaded"},
      {"Stop on a track never added", [&] { Stop(m, "nope"); }, "AssertionDefect",
       "audio(134, 3) `track in mixer.tracks` "},
      {"a track added twice", [&] { AddTrack(m, "fx", 1.0f); }, "AssertionDefect",
       "audio(76, 3) `not (name in mixer.tracks)` "},
      {"a sound loaded twice", [&] { LoadSound(m, "tone", Ramp(1)); }, "AssertionDefect",
       "audio(64, 3) `not (name in mixer.sounds)` "},
      {"SetLevel of a track never added", [&] { SetLevel(m, "nope", 0.5f); }, "KeyError", "key not found: nope"},
      {"GetLevel of a track never added", [&] { GetLevel(m, "nope"); }, "KeyError", "key not found: nope"},
      // Levels are checked where they are stored.
      {"a track level above 1", [&] { AddTrack(m, "loud", 1.5f); }, "RangeDefect",
       "value out of range: 1.5 notin 0.0 .. 1.0"},
      {"a master level below 0", [&] { SetLevel(m, -0.25f); }, "RangeDefect",
       "value out of range: -0.25 notin 0.0 .. 1.0"},
      {"a track level of 2", [&] { SetLevel(m, "fx", 2.0f); }, "RangeDefect", "value out of range: 2.0 notin 0.0 .. 1.0"},
      {"a right level above 1", [&] { Play(m, "tone", "fx", false, false, 0.5f, 1.5f); }, "RangeDefect",
       "value out of range: 1.5 notin 0.0 .. 1.0"},
      {"a NaN level", [&] { SetLevel(m, "fx", std::nanf("")); }, "RangeDefect",
       "value out of range: nan notin 0.0 .. 1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectError(c.body, c.kind, c.message);
  }
  // Nothing was stored by the failed calls, and the lock is free again.
  EXPECT_FALSE(m.tracks.contains("loud"));
  EXPECT_EQ(m.level, 1.0f);
  EXPECT_EQ(GetLevel(m, "fx"), 1.0f);
  EXPECT_TRUE(m.tracks.at("fx").playing.empty());
  EXPECT_EQ(m.playbackCounter, 0u);
}

TEST_F(MixerTest, LoadSoundDecodesAResourceOfTheDefaultPackage) {
  struct Case {
    const char* name;
    const char* path;
  };
  for (const Case& c : {Case{"music", "music.ogg"}, Case{"ramp", "sfx/ramp.au"}}) {
    SCOPED_TRACE(c.path);
    LoadSound(m, c.name, c.path);
    const SoundData* stored = m.sounds.find(c.name);
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(*stored, nullptr);
    EXPECT_FALSE((*stored)->empty());
    EXPECT_EQ(**stored, *LoadAudio(c.path, "default"));
  }

  // The name is checked before the file is looked up; the lookup's and readers' errors store nothing.
  test::ExpectAssertion([&] { LoadSound(m, "music", "no-such.ogg"); }, "audio(64, 3) `not (name in mixer.sounds)` ");
  ExpectError([&] { LoadSound(m, "wave", "music.wav"); }, "Exception", "Unsupported audio file type: music.wav");
  ExpectError([&] { LoadSound(m, "gone", "gone.ogg"); }, "Exception", "Resource gone.ogg not found");
  EXPECT_EQ(m.sounds.size(), 2u);
}

TEST_F(MixerTest, LoadSoundsStoresInGivenOrderAndStopsAtTheFirstFailure) {
  const SoundFile files[] = {{"b-ramp", "sfx/ramp.au"}, {"a-music", "music.ogg"}, {"c-ramp", "sfx/ramp.au"}};
  LoadSounds(m, files);
  std::vector<std::string> order;
  for (const auto& [name, sound] : m.sounds) order.emplace_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"b-ramp", "a-music", "c-ramp"}));
  EXPECT_EQ(**m.sounds.find("a-music"), *LoadAudio("music.ogg", "default"));
  EXPECT_EQ(**m.sounds.find("c-ramp"), *LoadAudio("sfx/ramp.au", "default"));

  // As when loaded one after another: what precedes the failing entry is stored, nothing after it.
  struct Case {
    const char* what;
    std::vector<SoundFile> files;
    const char* kind;
    const char* message;
    std::vector<std::string> stored;
  };
  const std::vector<Case> cases = {
      {"a missing file", {{"d", "music.ogg"}, {"e", "gone.ogg"}, {"f", "music.ogg"}}, "Exception",
       "Resource gone.ogg not found", {"d"}},
      {"a name given twice", {{"g", "music.ogg"}, {"g", "sfx/ramp.au"}, {"h", "music.ogg"}}, "AssertionDefect",
       "audio(64, 3) `not (name in mixer.sounds)` ", {"g"}},
      {"a taken name before a bad file", {{"a-music", "gone.ogg"}}, "AssertionDefect",
       "audio(64, 3) `not (name in mixer.sounds)` ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = m.sounds.size();
    ExpectError([&] { LoadSounds(m, c.files); }, c.kind, c.message);
    std::vector<std::string> added;
    size_t index = 0;
    for (const auto& [name, sound] : m.sounds)
      if (index++ >= before) added.emplace_back(name);
    EXPECT_EQ(added, c.stored);
  }
}

TEST_F(MixerTest, APrefetchedSoundIsTakenByItsLoadAndItsErrorWaitsForIt) {
  const std::string_view paths[] = {"music.ogg", "gone.ogg"};
  PrefetchSounds(paths);  // the missing file raises nothing yet
  EXPECT_TRUE(m.sounds.empty());
  LoadSound(m, "music", "music.ogg");
  EXPECT_EQ(**m.sounds.find("music"), *LoadAudio("music.ogg", "default"));
  // The name is still checked first; the prefetched error comes with the load of its path.
  ExpectAssertion([&] { LoadSound(m, "music", "gone.ogg"); }, "audio(64, 3) `not (name in mixer.sounds)` ");
  ExpectError([&] { LoadSound(m, "gone", "gone.ogg"); }, "Exception", "Resource gone.ogg not found");
  // Taken once: the next load of the path decodes it again.
  LoadSound(m, "again", "music.ogg");
  EXPECT_EQ(m.sounds.size(), 2u);
}

// >>mixing passes

TEST_F(MixerTest, LevelsMultiplyMasterTrackAndChannel) {
  struct Case {
    float master, track, left, right;
    Sample expected;  // of a sound at (1000, -1000)
  };
  for (const Case& c : std::vector<Case>{{1.0f, 1.0f, 1.0f, 1.0f, {1000, -1000}},
                                         {0.5f, 0.5f, 1.0f, 0.5f, {250, -125}},
                                         {1.0f, 0.3f, 0.1f, 1.0f, {30, -300}},
                                         {0.0f, 1.0f, 1.0f, 1.0f, {0, 0}}}) {
    SCOPED_TRACE(testing::Message() << c.master << " " << c.track << " " << c.left << " " << c.right);
    Mixer fresh;
    fresh.outputBuffers.assign(OUTPUT_BUFFER_COUNT, std::vector<Sample>(OUTPUT_BUFFER_FRAMES));
    RecordingSink record(fresh);
    LoadSound(fresh, "tone", Constant(1000, -1000));
    AddTrack(fresh, "fx", c.track);
    SetLevel(fresh, c.master);
    Play(fresh, "tone", "fx", false, false, c.left, c.right);
    updateSoundBuffer(fresh, record, 1);
    EXPECT_EQ(record.written[0][0], c.expected);
    EXPECT_EQ(record.written[0][255], c.expected);
  }
}

TEST_F(MixerTest, EachAdditionClipsInTrackAndPlaybackOrder) {
  LoadSound(m, "high", Constant(30000, -30000));
  LoadSound(m, "mid", Constant(10000, -10000));
  LoadSound(m, "back", Constant(-10000, 10000));
  AddTrack(m, "fx", 1.0f);
  Play(m, "high", "", false, false, 1.0f);
  Play(m, "mid", "fx", false, false, 1.0f);
  Play(m, "back", "fx", false, false, 1.0f);
  // 30000 + 10000 clips to 32767 before -10000 is added; a single clip of the whole sum would give 30000.
  EXPECT_EQ(Pass()[0], (Sample{22767, -22768}));
}

TEST_F(MixerTest, ASoundLongerThanABufferContinuesInTheNextPassThenEnds) {
  SoundData ramp = Ramp(300);
  LoadSound(m, "ramp", ramp);
  Play(m, "ramp", "", false, false, 1.0f);

  const std::vector<Sample> first = Pass();
  for (size_t i = 0; i < 256; ++i) ASSERT_EQ(first[i], (*ramp)[i]) << i;
  ASSERT_EQ(m.tracks.at("").playing.size(), 1u);
  EXPECT_EQ(m.tracks.at("").playing[0].second.position, 256);

  const std::vector<Sample> second = Pass();
  for (size_t i = 0; i < 44; ++i) ASSERT_EQ(second[i], (*ramp)[256 + i]) << i;
  for (size_t i = 44; i < 256; ++i) ASSERT_EQ(second[i], (Sample{0, 0})) << i;
  EXPECT_TRUE(m.tracks.at("").playing.empty());
}

TEST_F(MixerTest, ALoopingSoundStartsAgainAndStays) {
  SoundData ramp = Ramp(100);
  LoadSound(m, "ramp", ramp);
  Play(m, "ramp", "", false, true, 1.0f);
  const std::vector<Sample> first = Pass();
  for (size_t i = 0; i < 256; ++i) ASSERT_EQ(first[i], (*ramp)[i % 100]) << i;
  EXPECT_EQ(Pass()[0], (*ramp)[56]);
  EXPECT_EQ(m.tracks.at("").playing.size(), 1u);

  Stop(m, "");
  EXPECT_EQ(Pass()[0], (Sample{0, 0}));
}

TEST_F(MixerTest, MasterLevelZeroSilencesButPlaybacksAdvance) {
  LoadSound(m, "ramp", Ramp(1000));
  AddTrack(m, "fx", 1.0f);
  Play(m, "ramp", "", false, false, 1.0f);
  Play(m, "ramp", "fx", false, true, 1.0f);
  SetLevel(m, 0.0f);
  const std::vector<Sample> out = Pass();
  for (const Sample& s : out) ASSERT_EQ(s, (Sample{0, 0}));
  EXPECT_EQ(m.tracks.at("").playing[0].second.position, 256);
  EXPECT_EQ(m.tracks.at("fx").playing[0].second.position, 256);
  SetLevel(m, 1.0f);
  EXPECT_EQ(Pass()[0], (Sample{514, -514}));  // both playbacks went on from frame 256
}

TEST_F(MixerTest, EmptySoundsEndUnreadAndPausedPlaybacksWait) {
  LoadSound(m, "empty", NewSoundData());
  LoadSound(m, "tone", Constant(500, 500));
  Play(m, "empty", "", false, false, 1.0f);
  Play(m, "empty", "", false, true, 1.0f);  // looping cannot keep a sound without frames alive
  const uint64_t paused = Play(m, "tone", "", false, false, 1.0f);
  m.tracks.at("").playing[2].second.paused = true;

  for (const Sample& s : Pass()) ASSERT_EQ(s, (Sample{0, 0}));
  ASSERT_EQ(m.tracks.at("").playing.size(), 1u);
  EXPECT_EQ(m.tracks.at("").playing[0].first, paused);
  EXPECT_EQ(m.tracks.at("").playing[0].second.position, 0);
}

TEST_F(MixerTest, FadesFollowTheClockBeforeTheFramesAreMixed) {
  LoadSound(m, "tone", Constant(1000, 1000, 100000));
  AddTrack(m, "music", 0.0f);
  Play(m, "tone", "music", false, true, 1.0f);
  Track& music = m.tracks.at("music");
  music.targetLevel = 0.9f;
  music.fadeTime = 1.0;
  music.fadeStep = 1.0;
  m.lastUpdate = 1'000'000'000;

  struct Step {
    int64_t now;
    float level;
    double fadeTime;
    int16_t frame;
  };
  for (const Step& s : std::vector<Step>{{1'250'000'000, 0.25f, 0.75, 250},
                                         {1'250'000'000, 0.25f, 0.75, 250},  // no time passed: no change
                                         {1'500'000'000, 0.5f, 0.5, 500},
                                         {2'000'000'000, 0.9f, 0.0, 899},  // ends at the target, not at 1.0
                                         {3'000'000'000, 0.9f, 0.0, 899}}) {
    SCOPED_TRACE(s.now);
    updateSoundBuffer(m, sink, s.now);
    EXPECT_EQ(music.level, s.level);
    EXPECT_DOUBLE_EQ(music.fadeTime, s.fadeTime);
    EXPECT_EQ(sink.written.back()[0][0], s.frame);
    EXPECT_EQ(m.lastUpdate, s.now);
  }

  // A fade that overshoots stays within 0..1 until it ends.
  for (double step : {4.0, -4.0}) {
    SCOPED_TRACE(step);
    music.level = 0.5f;
    music.targetLevel = 0.5f;
    music.fadeTime = 1.0;
    music.fadeStep = step;
    updateSoundBuffer(m, sink, m.lastUpdate + 250'000'000);
    EXPECT_EQ(music.level, step > 0 ? 1.0f : 0.0f);
  }
}

TEST_F(MixerTest, PassesWaitForTheirBufferThenFillAndWriteItInRingOrder) {
  for (std::vector<Sample>& buffer : m.outputBuffers) buffer.assign(OUTPUT_BUFFER_FRAMES, Sample{7, 7});
  LoadSound(m, "tone", Constant(1, 2, 100000));
  Play(m, "tone", "", false, false, 1.0f);
  for (int i = 0; i < 33; ++i) Pass();

  ASSERT_EQ(sink.calls.size(), 66u);
  for (size_t i = 0; i < 33; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sink.calls[2 * i].what, 'w');
    EXPECT_EQ(sink.calls[2 * i + 1].what, 'W');
    EXPECT_EQ(sink.calls[2 * i].buffer, i % 32);
    EXPECT_EQ(sink.calls[2 * i + 1].buffer, i % 32);
    // The device may still read a buffer until it is done: nothing was written into it before the wait.
    const Sample before = i < 32 ? Sample{7, 7} : Sample{1, 2};
    for (const Sample& s : sink.atWait[i]) ASSERT_EQ(s, before);
    for (const Sample& s : sink.written[i]) ASSERT_EQ(s, (Sample{1, 2}));
  }
  EXPECT_EQ(m.currentBuffer, 1u);
}

TEST_F(MixerTest, AStopDuringTheWaitEndsTheLoopWithoutTouchingTheBuffer) {
  for (std::vector<Sample>& buffer : m.outputBuffers) buffer.assign(OUTPUT_BUFFER_FRAMES, Sample{7, 7});
  LoadSound(m, "tone", Constant(1, 2, 100000));
  Play(m, "tone", "", false, true, 1.0f);
  sink.stopAtWait = 3;
  mixUntilStopped(m, sink);

  // Two whole passes, then the third ends at its wait: its buffer may still be playing at the device.
  ASSERT_EQ(sink.calls.size(), 5u);
  EXPECT_EQ(sink.calls[4].what, 'w');
  EXPECT_EQ(sink.calls[4].buffer, 2u);
  EXPECT_EQ(sink.written.size(), 2u);
  for (const Sample& s : m.outputBuffers[2]) ASSERT_EQ(s, (Sample{7, 7}));
  EXPECT_EQ(m.currentBuffer, 2u);
}

// >>the lock

TEST_F(MixerTest, APassHoldsTheLockForTheFadesAndThenPerFrameNeverWhileWaiting) {
  sink.probeLock = true;
  const uint64_t before = m.lock.acquisitions();
  Pass();
  ASSERT_EQ(sink.calls.size(), 2u);
  EXPECT_EQ(sink.calls[0].acquisitions, before + 1);  // the fade update, before the wait
  EXPECT_TRUE(sink.lockWasFree);
  // The probe's own taking of the lock, then one hold per frame.
  EXPECT_EQ(sink.calls[1].acquisitions, before + 1 + 1 + OUTPUT_BUFFER_FRAMES);
}

TEST_F(MixerTest, GameThreadOperationsWaitForTheLock) {
  LoadSound(m, "tone", Ramp(10));
  AddTrack(m, "fx", 1.0f);
  struct Case {
    const char* what;
    std::function<void()> body;
  };
  const Case cases[] = {
      {"LoadSound", [&] { LoadSound(m, "other", Ramp(1)); }},
      {"LoadSound of a resource", [&] { LoadSound(m, "music", "music.ogg"); }},
      {"AddTrack", [&] { AddTrack(m, "more", 1.0f); }},
      {"Play", [&] { Play(m, "tone", "fx", false, false, 1.0f); }},
      {"Stop", [&] { Stop(m, "fx"); }},
      {"SetLevel of the mixer", [&] { SetLevel(m, 0.5f); }},
      {"SetLevel of a track", [&] { SetLevel(m, "fx", 0.5f); }},
      {"GetLevel", [&] { GetLevel(m, "fx"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.lock.lock();
    std::future<void> call = std::async(std::launch::async, c.body);
    EXPECT_EQ(call.wait_for(30ms), std::future_status::timeout);
    m.lock.unlock();
    call.get();
  }
}

}  // namespace
}  // namespace vondrel
