// The Vorbis reader on the game's title music (assets/default/title.ogg, a minute of stereo):
// ReadVorbis against a copy of the reader's earlier decode loop, kept here as the reference both are
// measured against in one run, and the library's decoding alone, which neither can beat. Each decode
// writes into memory the process has not used yet, as each sound is decoded once at start-up. Then
// the count of the decoder's work on the title music, and reads at the work bound: empty packets just
// under it after the set-ups of tests/fixtures/sound/vorbis_shapes.py that cost the most per unit or
// that make the decoder do much of one step of building the set-up; and the library alone on the
// shapes that price floors and set-ups, for the units' calibration.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "core/stream.hpp"
#include "resources/audio.hpp"
#include "resources/vorbis_memory.hpp"
#include "resources/vorbis_work.hpp"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace vondrel {
namespace {

const std::string& TitleMusic() {
  static const std::string bytes = [] {
    std::ifstream in(VONDREL_TITLE_MUSIC, std::ios::binary);
    std::string read(std::istreambuf_iterator<char>(in), {});
    if (read.empty()) {
      std::fprintf(stderr, "cannot read %s\n", VONDREL_TITLE_MUSIC);
      std::exit(1);
    }
    return read;
  }();
  return bytes;
}

// The decoder's memory budget, as the reader sets it.
size_t DecoderBudget(const std::string& bytes) { return std::min<size_t>(256u << 20, (4u << 20) + 64 * bytes.size()); }

stb_vorbis* OpenDecoder(const std::string& bytes) {
  return stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                nullptr, nullptr);
}

// >>old reference

// The earlier ReadVorbis from opening the decoder on: frame by frame through the library's float
// output, each sample checked and converted, each frame appended to a sound that grows as it goes.
// (The comment-header check, the rate and channel checks and the errors are left out: they cost
// nothing measurable and are not what changed.)
int16_t OldVorbisSampleReference(float x) {
  const float shifted = x + (1.5f * (1 << 8) + 0.5f / (1 << 15));
  int32_t v = std::bit_cast<int32_t>(shifted) - (((150 - 15) << 23) + (1 << 22));
  if (v < -32768) v = -32768;
  if (v > 32767) v = 32767;
  return static_cast<int16_t>(v);
}

SoundData OldReadVorbisReference(const std::string& bytes) {
  VorbisMemory memory(DecoderBudget(bytes));
  stb_vorbis* decoder = OpenDecoder(bytes);
  if (decoder == nullptr) return nullptr;
  const bool stereo = stb_vorbis_get_info(decoder).channels == 2;
  SoundData sound = NewSoundData();
  float** outputs = nullptr;
  while (const int frames = stb_vorbis_get_frame_float(decoder, nullptr, &outputs)) {
    const float* left = outputs[0];
    const float* right = outputs[stereo ? 1 : 0];
    for (int i = 0; i < frames; ++i) {
      if (!(std::fabs(left[i]) < 128.0f && std::fabs(right[i]) < 128.0f)) {
        stb_vorbis_close(decoder);
        return nullptr;
      }
      sound->push_back({OldVorbisSampleReference(left[i]), OldVorbisSampleReference(right[i])});
    }
  }
  stb_vorbis_close(decoder);
  return sound;
}

// >>benchmarks

// Ends an iteration outside the timing: its sound freed and the heap given back to the system.
void FreeOutsideTiming(benchmark::State& state, SoundData& sound) {
  state.PauseTiming();
  state.counters["frames"] = static_cast<double>(sound->size());
  sound.reset();
  malloc_trim(0);
  state.ResumeTiming();
}

void BM_OldReadVorbisReference(benchmark::State& state) {
  for (auto _ : state) {
    SoundData sound = OldReadVorbisReference(TitleMusic());
    FreeOutsideTiming(state, sound);
  }
}
BENCHMARK(BM_OldReadVorbisReference)->Unit(benchmark::kMillisecond);

void BM_ReadVorbis(benchmark::State& state) {
  Stream first = Stream::View(TitleMusic());
  if (*ReadVorbis(first) != *OldReadVorbisReference(TitleMusic())) {
    state.SkipWithError("frames differ from the old reference's");
    return;
  }
  for (auto _ : state) {
    Stream stream = Stream::View(TitleMusic());
    SoundData sound = ReadVorbis(stream);
    FreeOutsideTiming(state, sound);
  }
}
BENCHMARK(BM_ReadVorbis)->Unit(benchmark::kMillisecond);

// The floor: the library decoding every block into its own buffers, nothing kept.
void BM_LibraryDecodingAlone(benchmark::State& state) {
  for (auto _ : state) {
    VorbisMemory memory(DecoderBudget(TitleMusic()));
    stb_vorbis* decoder = OpenDecoder(TitleMusic());
    float** outputs = nullptr;
    while (stb_vorbis_get_frame_float(decoder, nullptr, &outputs)) benchmark::DoNotOptimize(outputs[0][0]);
    stb_vorbis_close(decoder);
  }
}
BENCHMARK(BM_LibraryDecodingAlone)->Unit(benchmark::kMillisecond);

// >>work bound

void BM_CountVorbisWork(benchmark::State& state) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(TitleMusic().data()), TitleMusic().size());
  for (auto _ : state) benchmark::DoNotOptimize(CountVorbisWork(bytes));
}
BENCHMARK(BM_CountVorbisWork)->Unit(benchmark::kMillisecond);

// The headers of a shape's fixture, then `packets` audio packets, 255 to a page: empty ones, or of one
// byte `byte`; the file padded with zeros to `size` bytes (the decoder's memory budget grows with it).
std::string ShapeWithPackets(const std::string& fixture, size_t packets, int byte = -1, size_t size = 0) {
  std::ifstream in(std::string(VONDREL_SOUND_FIXTURES) + "/" + fixture, std::ios::binary);
  std::string file(std::istreambuf_iterator<char>(in), {});
  if (file.empty()) {
    std::fprintf(stderr, "cannot read %s\n", fixture.c_str());
    std::exit(1);
  }
  const std::string serial = file.substr(14, 4);
  for (uint32_t sequence = 3; packets > 0; ++sequence) {
    const size_t n = std::min<size_t>(packets, 255);
    std::string page = std::string("OggS\0\0", 6) + std::string(8, '\0') + serial;
    for (int i = 0; i < 4; ++i) page += static_cast<char>(sequence >> (8 * i));
    page += std::string(4, '\0') + static_cast<char>(n);
    if (byte < 0) {
      page += std::string(n, '\0');
    } else {
      page += std::string(n, '\1') + std::string(n, static_cast<char>(byte));
    }
    file += page;
    packets -= n;
  }
  if (file.size() < size) file.resize(size, '\0');
  return file;
}

uint64_t CountedUnits(const std::string& bytes) {
  return CountVorbisWork({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()})->units;
}

void BM_ReadVorbisAtTheWorkBound(benchmark::State& state, const char* fixture, size_t packets, size_t size = 0) {
  const std::string bytes = ShapeWithPackets(fixture, packets, -1, size);
  state.counters["Gunits"] = static_cast<double>(CountedUnits(bytes)) / 1e9;
  for (auto _ : state) {
    Stream stream = Stream::View(bytes);
    SoundData sound = ReadVorbis(stream);
    FreeOutsideTiming(state, sound);
  }
}
BENCHMARK_CAPTURE(BM_ReadVorbisAtTheWorkBound, submaps15, "submaps15_residue0.ogg", 2400)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadVorbisAtTheWorkBound, mono_residue2, "mono_residue2.ogg", 2700)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadVorbisAtTheWorkBound, blocks64, "blocks64_submaps15.ogg", 230000)->Unit(benchmark::kMillisecond);
// The set-ups that price one step of building them, the rest of the bound in packets (as the tests).
BENCHMARK_CAPTURE(BM_ReadVorbisAtTheWorkBound, lookup_expansion, "lookup_expansion.ogg", 13346, 1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadVorbisAtTheWorkBound, floor_neighbours, "floor_neighbours.ogg", 19264)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadVorbisAtTheWorkBound, residue_class_words, "residue_class_words.ogg", 13146, 1000000)
    ->Unit(benchmark::kMillisecond);

// The library alone (no count, no bound) on the shapes the count refuses, beside what they count: the
// units' calibration, about a nanosecond each. Floors: 450,000 one-byte packets that set the floor's
// flag, with 11-bit and 1-bit codewords, and the same packets with the flag clear. The set-up: the
// ordered codebook of 4.9 million entries, opened only, and with 10 minutes of empty packets.
void BM_DecoderAloneOnAShape(benchmark::State& state, const char* fixture, size_t packets, int byte, size_t size,
                             bool decode) {
  const std::string bytes = ShapeWithPackets(fixture, packets, byte, size);
  state.counters["Gunits"] = static_cast<double>(CountedUnits(bytes)) / 1e9;
  for (auto _ : state) {
    VorbisMemory memory(DecoderBudget(bytes));
    stb_vorbis* decoder = OpenDecoder(bytes);
    if (decoder == nullptr) {
      state.SkipWithError("the decoder refused the shape");
      return;
    }
    float** outputs = nullptr;
    if (decode)
      while (stb_vorbis_get_frame_float(decoder, nullptr, &outputs)) benchmark::DoNotOptimize(outputs[0][0]);
    stb_vorbis_close(decoder);
  }
}
BENCHMARK_CAPTURE(BM_DecoderAloneOnAShape, floor_codewords11, "floor_codewords11.ogg", 450000, 2, 0, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecoderAloneOnAShape, floor_codewords1, "floor_codewords1.ogg", 450000, 2, 0, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecoderAloneOnAShape, floor_flag_clear, "floor_codewords11.ogg", 450000, 0, 0, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecoderAloneOnAShape, ordered_codebook_opened, "ordered_codebook.ogg", 0, -1, 1000000, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecoderAloneOnAShape, ordered_codebook, "ordered_codebook.ogg", 25840, -1, 1000000, true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vondrel

BENCHMARK_MAIN();
