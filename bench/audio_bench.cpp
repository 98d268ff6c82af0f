// CPU time of the audio thread's mixing alone: ten looping sounds on the game's four tracks, mixed
// into the output ring for 10 s of sound (1,723 passes of 256 frames), with a sink that neither waits
// nor plays. CPU time per iteration / 10 s is the mixing's share of a core. Run: build/bench/audio_bench.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "audio.hpp"

namespace vondrel {
namespace {

constexpr int64_t PASS_NANOSECONDS = int64_t{1'000'000'000} * OUTPUT_BUFFER_FRAMES / FRAMES_PER_SECOND;
constexpr size_t PASSES_PER_10_SECONDS = (10 * FRAMES_PER_SECOND + OUTPUT_BUFFER_FRAMES - 1) / OUTPUT_BUFFER_FRAMES;

class NullSink final : public SoundSink {
 public:
  void WaitUntilDone(size_t) override {}
  void Write(size_t) override {}
};

// Noise of 1 to 3.3 s per sound, so that the sounds loop at different moments.
SoundData Noise(std::mt19937& random, size_t frames) {
  std::uniform_int_distribution<int> value(-12000, 12000);
  SoundData sound = NewSoundData();
  sound->resize(frames);
  for (Sample& frame : *sound) frame = {static_cast<int16_t>(value(random)), static_cast<int16_t>(value(random))};
  return sound;
}

void Mix10SoundsOn4TracksFor10Seconds(benchmark::State& state) {
  Mixer m;
  m.outputBuffers.assign(OUTPUT_BUFFER_COUNT, std::vector<Sample>(OUTPUT_BUFFER_FRAMES));
  const std::array<const char*, 4> tracks = {"background", "effects", "roaring", "board"};
  const std::array<float, 4> levels = {0.3f, 1.0f, 1.0f, 1.0f};
  for (size_t t = 0; t < tracks.size(); ++t) AddTrack(m, tracks[t], levels[t]);
  std::mt19937 random(7);
  for (int i = 0; i < 10; ++i) {
    const std::string name = "sound" + std::to_string(i);
    LoadSound(m, name, Noise(random, FRAMES_PER_SECOND + static_cast<size_t>(i) * 10'000));
    Play(m, name, tracks[static_cast<size_t>(i) % tracks.size()], false, true, 0.8f);
  }
  NullSink sink;
  int64_t now = 0;
  for (auto _ : state)
    for (size_t pass = 0; pass < PASSES_PER_10_SECONDS; ++pass) updateSoundBuffer(m, sink, now += PASS_NANOSECONDS);
  benchmark::DoNotOptimize(m.outputBuffers[0][0]);
}
BENCHMARK(Mix10SoundsOn4TracksFor10Seconds)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vondrel

BENCHMARK_MAIN();
