#include "resources/audio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "resources/ogg.hpp"
#include "resources/vorbis_work.hpp"
#include "support/allocation_meter.hpp"
#include "support/cpu_clock.hpp"
#include "support/expect_error.hpp"

namespace vondrel {
namespace {

using test::ExpectError;
using test::Measure;
using test::Measured;
using test::MiB;

// The files made by tests/fixtures/sound/make-fixtures.sh.
std::string Fixture(const std::string& name) {
  const std::string path = std::string(VONDREL_SOUND_FIXTURES) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) ADD_FAILURE() << "cannot open fixture " << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void PutBE32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}

// An AU file: the six header values, annotation bytes, then 16-bit big-endian samples.
struct AU {
  uint32_t magic = 0x2E736E64;
  uint32_t offset = 24;
  uint32_t size = 0xFFFFFFFF;  // "unknown", as streaming writers leave it
  uint32_t encoding = 3;       // 16-bit linear PCM
  uint32_t rate = 44100;
  uint32_t channels = 2;
  std::string annotation = {};
  std::vector<int16_t> samples = {};

  std::string bytes() const {
    std::string out;
    for (uint32_t v : {magic, offset, size, encoding, rate, channels}) PutBE32(out, v);
    out += annotation;
    for (int16_t s : samples) {
      out += static_cast<char>(static_cast<uint16_t>(s) >> 8);
      out += static_cast<char>(s & 0xFF);
    }
    return out;
  }
};

std::vector<Sample> ReadAUBytes(const std::string& bytes) {
  Stream stream = Stream::View(bytes);
  return *ReadAU(stream);
}

std::vector<Sample> Frames(std::initializer_list<Sample> frames) { return frames; }

TEST(ReadAU, HeaderVariantsAndChannelLayouts) {
  const std::vector<int16_t> eightStereo = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7, 8, -8};
  struct Case {
    const char* what;
    AU file;
    std::vector<Sample> expected;
  };
  const Case cases[] = {
      {"mono samples go to both sides",
       {.offset = 40, .channels = 1, .annotation = std::string(16, 'a'), .samples = {1, -2}},
       Frames({{1, 1}, {-2, -2}})},
      {"stereo, big-endian extremes",
       {.offset = 40, .annotation = std::string(16, '\0'), .samples = {-32768, 32767, 0x1234, -0x1234}},
       Frames({{-32768, 32767}, {0x1234, -0x1234}})},
      // The 16 bytes dropped after the header are data here; reading starts again at the offset.
      {"data right after the header",
       {.samples = eightStereo},
       Frames({{1, -1}, {2, -2}, {3, -3}, {4, -4}, {5, -5}, {6, -6}, {7, -7}, {8, -8}})},
      {"data offset past the end", {.offset = 1000, .annotation = std::string(16, 'x')}, {}},
      {"data offset at the end", {.offset = 40, .annotation = std::string(16, 'x')}, {}},
      // The size is not looked at: the data runs to the end.
      {"size 0",
       {.offset = 40, .size = 0, .channels = 1, .annotation = std::string(16, 'x'), .samples = {-5}},
       Frames({{-5, -5}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadAUBytes(c.file.bytes()), c.expected);
  }
}

TEST(ReadAU, ReadsAFileAsAnotherToolWritesIt) {
  const std::string bytes = Fixture("ramp-stereo.au");
  ASSERT_EQ(bytes.substr(0, 8), std::string("\x2E\x73\x6E\x64\x00\x00\x00\x2C", 8));  // data at 44
  std::vector<Sample> expected;
  for (int i = 0; i < 100; ++i)
    expected.push_back({static_cast<int16_t>(300 * i - 15000), static_cast<int16_t>(15000 - 250 * i)});
  EXPECT_EQ(ReadAUBytes(bytes), expected);
}

TEST(ReadAU, Failures) {
  const std::string rateMessage =
      "Only support sample rate of 44100 Hz but got 48000 Hz, please resample (e.g. ffmpeg -i <infile> -ar 44100 "
      "<outfile>)";
  const std::string channelMessage = "Only support mono and stereo audio at the moment (1 or 2 channels), but found ";
  const std::string encodingMessage = "Only support 16-bit linear PCM AU data (encoding 3), but found encoding ";
  const std::string pad(16, 'p');
  struct Case {
    const char* what;
    std::string bytes;
    const char* kind;
    std::string message;
  };
  const Case cases[] = {
      {"wrong magic number (checked first)", AU{.magic = 0x646E732E, .rate = 8000}.bytes() + pad, "AssertionDefect",
       "audio(48, 3) `header.magicNumber == 0x2E736E64` "},
      {"48000 Hz (checked before the channels)", AU{.rate = 48000, .channels = 6}.bytes() + pad, "Exception",
       rateMessage},
      {"no channels", AU{.channels = 0}.bytes() + pad, "Exception", channelMessage + "0"},
      {"three channels", AU{.channels = 3}.bytes() + pad, "Exception", channelMessage + "3"},
      {"8-bit mu-law", AU{.encoding = 1}.bytes() + pad, "Exception", encodingMessage + "1"},
      {"8-bit linear", AU{.encoding = 2}.bytes() + pad, "Exception", encodingMessage + "2"},
      {"32-bit float", AU{.encoding = 6}.bytes() + pad, "Exception", encodingMessage + "6"},
      {"empty stream", "", "IOError", "cannot read from stream"},
      {"ends inside the header", AU{}.bytes().substr(0, 22), "IOError", "cannot read from stream"},
      // A whole header and stereo data, but not the 16 bytes that are always read after the header.
      {"shorter than 40 bytes", AU{.samples = {1, 2, 3, 4}}.bytes(), "IOError", "cannot read from stream"},
      {"ends inside the last stereo frame", AU{.offset = 40, .annotation = pad, .samples = {1, 2, 3}}.bytes(),
       "IOError", "cannot read from stream"},
      {"odd byte at the end", AU{.offset = 40, .channels = 1, .annotation = pad, .samples = {1}}.bytes() + "z",
       "IOError", "cannot read from stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectError([&] { ReadAUBytes(c.bytes); }, c.kind, c.message);
  }
}

std::vector<Sample> ReadVorbisBytes(const std::string& bytes, VorbisDecoding* decoding = nullptr) {
  Stream stream = Stream::View(bytes);
  return *ReadVorbis(stream, decoding);
}

int16_t Peak(const std::vector<Sample>& frames, size_t side) {
  int peak = 0;
  for (const Sample& f : frames) peak = std::max(peak, std::abs(static_cast<int>(f[side])));
  return static_cast<int16_t>(peak);
}

TEST(ReadVorbis, MonoBecomesEqualSides) {
  const std::vector<Sample> frames = ReadVorbisBytes(Fixture("mono.ogg"));
  ASSERT_EQ(frames.size(), 11025u);  // 0.25 s, the encoder's input length exactly
  EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](const Sample& f) { return f[0] == f[1]; }));
  EXPECT_NEAR(Peak(frames, 0), 16384, 1500);  // a sine at half volume
}

TEST(ReadVorbis, StereoKeepsLeftThenRight) {
  const std::vector<Sample> frames = ReadVorbisBytes(Fixture("stereo.ogg"));
  ASSERT_EQ(frames.size(), 11025u);
  EXPECT_NEAR(Peak(frames, 0), 26214, 2500);  // left at 0.8
  EXPECT_NEAR(Peak(frames, 1), 3277, 1000);   // right at 0.1
}

TEST(ReadVorbis, Failures) {
  const std::string channelMessage = "Only support mono and stereo audio at the moment (1 or 2 channels), but found ";
  const std::string mono = Fixture("mono.ogg");
  struct Case {
    const char* what;
    std::string bytes;
    const char* kind;
    std::string message;
  };
  const Case cases[] = {
      {"three channels", Fixture("three-channels.ogg"), "Exception", channelMessage + "3"},
      {"48000 Hz", Fixture("rate-48000.ogg"), "Exception",
       "Only support sample rate of 44100 Hz but got 48000 Hz, please resample (e.g. ffmpeg -i <infile> -acodec "
       "libvorbis -ar 44100 <outfile>)"},
      {"empty stream", "", "IndexDefect", "index out of bounds, the container is empty"},
      {"not Ogg at all", AU{}.bytes(), "Exception", "Unable to read ogg/vorbis sound file, error code: -1"},
      {"cut inside the headers", mono.substr(0, 100), "Exception",
       "Unable to read ogg/vorbis sound file, error code: -1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectError([&] { ReadVorbisBytes(c.bytes); }, c.kind, c.message);
  }
}

TEST(ReadVorbis, ReadsFromTheStreamPositionToItsEnd) {
  const std::string bytes = "junk" + Fixture("stereo.ogg");
  Stream stream = Stream::View(bytes);
  stream.skip(4);
  EXPECT_EQ(ReadVorbis(stream)->size(), 11025u);
  EXPECT_TRUE(stream.atEnd());
  // Nothing left to read is the empty stream's error, not the decoder's.
  ExpectError([&] { ReadVorbis(stream); }, "IndexDefect", "index out of bounds, the container is empty");
}

// The pages of a Vorbis file up to the end of its third packet: the identification, comment and
// set-up headers.
std::string VorbisHeaders(const std::string& file) {
  size_t page = 0, packets = 0;
  while (packets < 3) {
    const size_t segments = static_cast<uint8_t>(file.at(page + 26));
    size_t body = 0;
    for (size_t s = 0; s < segments; ++s) {
      const size_t lacing = static_cast<uint8_t>(file.at(page + 27 + s));
      body += lacing;
      if (lacing < 255) ++packets;  // a packet ends
    }
    page += 27 + segments + body;
  }
  return file.substr(0, page);
}

// The headers of mono.ogg followed by `packets` audio packets of one byte, 255 to a page: mode 1 (its
// long block, 2048) with long windows on both sides and no floor, so silence, 1024 frames for each
// packet after the first. The first audio page and the last declare the given granule positions, the
// pages between none (0).
std::string SilentPackets(size_t packets, uint64_t firstGranule, uint64_t lastGranule) {
  std::string file = VorbisHeaders(Fixture("mono.ogg"));
  const std::string serial = file.substr(14, 4);
  for (uint32_t sequence = 3; packets > 0; ++sequence) {
    const size_t count = std::min<size_t>(packets, 255);
    packets -= count;
    const bool last = packets == 0;
    const uint64_t granule = last ? lastGranule : sequence == 3 ? firstGranule : 0;
    std::string page = std::string("OggS\0", 5) + (last ? '\x04' : '\0');
    for (int i = 0; i < 8; ++i) page += static_cast<char>(granule >> (8 * i));
    page += serial;
    for (int i = 0; i < 4; ++i) page += static_cast<char>(sequence >> (8 * i));
    page += std::string(4, '\0');  // the checksum, which the decoder does not check
    page += static_cast<char>(count);
    page += std::string(count, '\x01') + std::string(count, '\x0E');
    file += page;
  }
  return file;
}

constexpr uint64_t TEN_MINUTES = 26460000;  // frames at 44100 Hz

TEST(ReadVorbis, ASoundOverTenMinutesIsRefused) {
  const std::string tooLong =
      "Only support sounds of at most 10 minutes (26460000 frames), but the ogg/vorbis file is longer";
  // Declared by its pages: refused before anything is decoded. Measured: 2 ms natively (Debug -O0),
  // 12 ms under AddressSanitizer; decoding it first takes as long as the undeclared files below, 1.4 s.
  const std::string declared = SilentPackets(30000, 1024, 1024 + TEN_MINUTES + 1);  // 59 kB
  const Measured refused = Measure([&] { ExpectError([&] { ReadVorbisBytes(declared); }, "Exception", tooLong); });
  EXPECT_LT(refused.seconds, 0.1);
  // Not declared: refused when the decoded frames pass the limit (26.6 M frames, 106 MB, without it),
  // having held no more than the limit's room and the sixteenth of it that its room took first.
  const std::string undeclared[] = {SilentPackets(26000, 0, 0), SilentPackets(26000, 1024, 2048)};
  std::vector<uint64_t> peaks;
  for (const std::string& bytes : undeclared)
    peaks.push_back(Measure([&] { ExpectError([&] { ReadVorbisBytes(bytes); }, "Exception", tooLong); }).peakBytes);
  VONDREL_SKIP_WITHOUT_ALLOCATION_METER();
  for (uint64_t peak : peaks) EXPECT_LT(peak, TEN_MINUTES * sizeof(Sample) * 17 / 16 + 4 * MiB);
}

TEST(ReadVorbis, AFileHoldingMoreThanItDeclaresIsDecodedWhole) {
  const std::string ended = Fixture("stereo.ogg");
  // Without the end-of-stream flag on its last page nothing is cut from the last block, so the file
  // holds more frames than its last granule position says.
  std::string unended = ended;
  unended.at(unended.rfind("OggS") + 5) &= ~0x04;
  const std::vector<Sample> declared = ReadVorbisBytes(ended), more = ReadVorbisBytes(unended);
  ASSERT_EQ(declared.size(), 11025u);
  ASSERT_GT(more.size(), declared.size());
  EXPECT_TRUE(std::equal(declared.begin(), declared.end(), more.begin()));
}

TEST(ReadVorbis, ADeclaredLengthIsOnlyAHint) {
  // 600 packets on three pages: the first audio page declares 1024 frames, the last 2,000,000 (45 s,
  // below the limit, so room is made for it); the file holds 599 blocks of 1024 frames.
  const std::string bytes = SilentPackets(600, 1024, 2000000);
  Stream stream = Stream::View(bytes);
  const SoundData sound = ReadVorbis(stream);
  EXPECT_EQ(sound->size(), 599u * 1024);
  EXPECT_LE(sound->capacity(), sound->size() + sound->size() / 8)
      << "the room made for the declared length is not kept";
}

// The headers of stereo.ogg, then its audio packets `times` over, 50 to a page: a sound of real packets
// as long as wanted. The pages' granule positions are 0 but for the last, which declares `declared`
// (0: the file declares no length).
std::string RepeatedSound(size_t times, uint64_t declared) {
  const std::string mono = Fixture("stereo.ogg");
  const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(mono.data()), mono.size());
  std::vector<std::string> packets;
  for (size_t index = 3; const std::optional<std::vector<uint8_t>> packet = OggPacket(file, index); ++index)
    packets.emplace_back(packet->begin(), packet->end());
  std::vector<std::string> all;
  for (size_t i = 0; i < times; ++i) all.insert(all.end(), packets.begin(), packets.end());
  std::string out = VorbisHeaders(mono);
  const std::string serial = mono.substr(14, 4);
  for (size_t first = 0, sequence = 3; first < all.size(); first += 50, ++sequence) {
    const size_t end = std::min(first + 50, all.size());
    std::string page = std::string("OggS\0\0", 6);
    const uint64_t granule = end == all.size() ? declared : 0;
    for (int i = 0; i < 8; ++i) page += static_cast<char>(granule >> (8 * i));
    page += serial;
    for (int i = 0; i < 4; ++i) page += static_cast<char>(sequence >> (8 * i));
    page += std::string(4, '\0');
    std::string lacing, body;
    for (size_t p = first; p < end; ++p) {
      lacing += std::string(all[p].size() / 255, '\xFF') + static_cast<char>(all[p].size() % 255);
      body += all[p];
    }
    out += page + static_cast<char>(lacing.size()) + lacing + body;
  }
  return out;
}

// The audio packets a file's pages hold, as the reader's count finds them.
uint64_t AudioPackets(const std::string& bytes) {
  return CountVorbisWork({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}).value().audioPackets;
}

TEST(ReadVorbis, AFileWithoutADeclaredLengthIsDecodedOnce) {
  // 2 minutes of real packets without granule positions, and the same declaring its length.
  const std::string undeclared = RepeatedSound(480, 0);
  VorbisDecoding decoding;
  const std::vector<Sample> frames = ReadVorbisBytes(undeclared, &decoding);
  EXPECT_GT(frames.size(), 120u * 44100);
  const std::string declared = RepeatedSound(480, frames.size());
  EXPECT_EQ(ReadVorbisBytes(declared), frames);
  // Once: one opening of the decoder, and each of the file's audio packets decoded once (480 times
  // stereo.ogg's 14).
  EXPECT_EQ(decoding.passes, 1u);
  EXPECT_EQ(decoding.packets, AudioPackets(undeclared));
  EXPECT_EQ(decoding.packets, 480u * AudioPackets(Fixture("stereo.ogg")));
}

TEST(ReadVorbis, AFileLongerThanItDeclaresGrowsItsRoomOnce) {
  // 10 minutes less 1.5 s of the smallest packets, declaring 16 million frames (6 minutes): more than
  // half the limit, so its room is the limit's at once, and the sound fills most of it.
  const std::string bytes = SilentPackets(25800, 1024, 16000000);
  SoundData sound;
  const Measured m = Measure([&] {
    Stream stream = Stream::View(bytes);
    sound = ReadVorbis(stream);
  });
  EXPECT_EQ(sound->size(), 25799u * 1024);
  // Measured natively (Debug -O0): 1.1 s; 4.2 s under AddressSanitizer (READ_SECONDS four times as long).
  EXPECT_LT(m.seconds, 10 * test::READ_SECONDS);
  VONDREL_SKIP_WITHOUT_ALLOCATION_METER();
  // The room for the declared length and then for all the frames would hold 170 MB.
  EXPECT_GT(m.peakBytes, sound->size() * sizeof(Sample)) << "the meter sees the decoded sound";
  EXPECT_LT(m.peakBytes, TEN_MINUTES * sizeof(Sample) + 4 * MiB);
}

// `count` audio packets after the headers of `file`, 255 to a page, without granule positions (no
// declared length): empty ones, or of the one byte `byte`; then zeros up to `size` bytes, past the
// pages (the decoder's memory budget grows with the file). An empty packet decodes as the set-up's
// first mode with every floor unused: half a block of silence, whose residue loops still run.
std::string WithPackets(std::string file, size_t count, int byte = -1, size_t size = 0) {
  const std::string serial = file.substr(14, 4);
  for (uint32_t sequence = 3; count > 0; ++sequence) {
    const size_t n = std::min<size_t>(count, 255);
    std::string page = std::string("OggS\0\0", 6) + std::string(8, '\0') + serial;
    for (int i = 0; i < 4; ++i) page += static_cast<char>(sequence >> (8 * i));
    page += std::string(4, '\0') + static_cast<char>(n);
    page += byte < 0 ? std::string(n, '\0') : std::string(n, '\1') + std::string(n, static_cast<char>(byte));
    file += page;
    count -= n;
  }
  if (file.size() < size) file.resize(size, '\0');
  return file;
}

TEST(ReadVorbis, ASetUpThatMakesItsPacketsCostlyIsRefusedBeforeDecoding) {
  // Set-ups made by tests/fixtures/sound/vorbis_shapes.py, then packets that make the decoder run its
  // loops. The decoder's work counted from the set-up and the packets is past its bound, and a set-up
  // of 16 submaps overruns the decoder's mapping table.
  struct Case {
    const char* what;
    const char* fixture;
    size_t packets;
    int byte;     // of each one-byte packet; -1: empty packets
    size_t size;  // the file padded with zeros to it
    double limit; // of CPU seconds, at least 5 times what was measured (Debug -O0, every core busy)
  };
  const Case cases[] = {
      // Ten minutes of empty packets: decoded, each took 2 to 7 s of a release build's CPU.
      // Measured natively: 0.01 s, 0.14 s for the 826,875 packets of the 64-sample blocks (their walk).
      {"15 submaps, 13 without a channel, 1-sample partitions", "submaps15_residue0.ogg", 6460, -1, 0, 0.7},
      {"the same with a type-1 residue", "submaps15_residue1.ogg", 6460, -1, 0, 0.7},
      {"mono, a type-2 residue of 1-sample partitions over the block", "mono_residue2.ogg", 6460, -1, 0, 0.7},
      {"64-sample blocks with 15 submaps (915 kB)", "blocks64_submaps15.ogg", 826875, -1, 0, 0.7},
      {"16 submaps", "submaps16.ogg", 10, -1, 0, 0.7},
      // 450,000 one-byte packets that set the floor's flag (948 kB): the decoder reads the codewords
      // past each packet's end and draws the floor's 250 posts; in a release build 2.5 s decoded with
      // 11-bit codewords (searched past the decoder's table), 1.45 s with 1-bit ones.
      // Measured natively: 0.13 s each (their walk).
      {"a floor of 31 partitions of 8 posts, 11-bit codewords", "floor_codewords11.ogg", 450000, 2, 0, 0.7},
      {"the same with 1-bit codewords", "floor_codewords1.ogg", 450000, 2, 0, 0.7},
      // An ordered codebook of 4.9 million entries in a few bytes, sorted and placed as the decoder
      // opens, then 10 minutes of stereo silence: 1.3 to 1.6 s of a release build, 167 MB. Padded to
      // 1 MB, so that the decoder's memory budget holds the codebook. Its set-up is within the bound, and
      // is built as the decoder opens; the packets then pass it. Measured natively: 1.3 s.
      {"an ordered codebook of 4.9 million entries", "ordered_codebook.ogg", 25840, -1, 1000000, 6.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = WithPackets(Fixture(c.fixture), c.packets, c.byte, c.size);
    const double seconds = test::CpuSecondsOf([&] {
      ExpectError([&] { ReadVorbisBytes(bytes); }, "Exception", "Unable to read ogg/vorbis sound file, error code: -1");
    });
    const double limit = c.limit * test::SANITIZER_SLOWDOWN;
    std::printf("%s: %.3f s of CPU, limit %.3f s\n", c.what, seconds, limit);
    EXPECT_LT(seconds, limit);
  }
}

TEST(ReadVorbis, FloorsWithinTheBoundAreRead) {
  // The floor's shape above read whole where the packets ask for less: the count prices the floors
  // that the packets' flags can set, not every floor the set-up has.
  struct Case {
    const char* what;
    const char* fixture;
    size_t packets;
    int byte;
    size_t frames;
  };
  const Case cases[] = {
      // The floor's flag clear: silence, 32 frames a packet after the first (counted with the floors,
      // 1.3 G units).
      {"200,000 packets without a floor", "floor_codewords11.ogg", 200000, 0, 199999u * 32},
      // Packets with the floor: 7 s of sound.
      {"10,000 packets with the floor", "floor_codewords11.ogg", 10000, 2, 9999u * 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadVorbisBytes(WithPackets(Fixture(c.fixture), c.packets, c.byte)).size(), c.frames);
  }
}

// A step of the work the count prices, at the bound: a set-up of tests/fixtures/sound/vorbis_shapes.py
// that makes the decoder do much of that step, with as many packets as count just under 1 G units.
struct AtTheBound {
  const char* name;
  const char* fixture;
  int byte;        // of each one-byte packet; -1: empty packets
  size_t size;     // the file padded with zeros to it, for the decoder's memory budget
  size_t packets;  // the most that count within the bound: one more passes it
  double limit;    // of CPU seconds, 5 times what was measured (Debug -O0, every core busy)
};

void PrintTo(const AtTheBound& c, std::ostream* os) { *os << c.name; }

class ReadVorbisAtTheWorkBound : public ::testing::TestWithParam<AtTheBound> {};

// Under the bound the file decodes, in about the time any file at the bound takes; one packet more is
// refused before the decoder goes past its first. A price left out or cut shows as the second file
// decoded, one set too high as the first refused, one too low for the decoder's real work as the
// first's time.
TEST_P(ReadVorbisAtTheWorkBound, DecodesJustUnderItInTimeAndRefusesOneMorePacket) {
  const AtTheBound& c = GetParam();
  const std::string under = WithPackets(Fixture(c.fixture), c.packets, c.byte, c.size);
  VorbisDecoding decoded;
  size_t frames = 0;
  const double seconds = test::CpuSecondsOf([&] { frames = ReadVorbisBytes(under, &decoded).size(); });
  const double limit = c.limit * test::SANITIZER_SLOWDOWN;
  std::printf("%s: %.3f s of CPU, limit %.3f s\n", c.name, seconds, limit);
  EXPECT_EQ(decoded.packets, c.packets);
  EXPECT_GT(frames, 0u);
  EXPECT_LT(seconds, limit);

  const std::string over = WithPackets(Fixture(c.fixture), c.packets + 1, c.byte, c.size);
  VorbisDecoding refused;
  ExpectError([&] { ReadVorbisBytes(over, &refused); }, "Exception",
              "Unable to read ogg/vorbis sound file, error code: -1");
  EXPECT_EQ(refused.passes, 1u);
  EXPECT_EQ(refused.packets, 1u) << "refused after the packet decoded at opening";
}

// Measured at -O0 with every core busy: 1.6 to 3.3 s each.
INSTANTIATE_TEST_SUITE_P(Shapes, ReadVorbisAtTheWorkBound,
                         ::testing::Values(
                             // Packets: a residue's partitions over 15 submaps of which 13 carry no channel (skipped),
                             // and of type 2 over the block; blocks of 64 samples, the most packets for the sound.
                             AtTheBound{"ResiduesOfSkippedSubmaps", "submaps15_residue0.ogg", -1, 0, 2434, 10},
                             AtTheBound{"ResidueOfType2", "mono_residue2.ogg", -1, 0, 2708, 8},
                             AtTheBound{"ShortBlocks", "blocks64_submaps15.ogg", -1, 0, 270265, 8},
                             // A floor's codewords searched past the decoder's table (their depth), or found in it.
                             AtTheBound{"FloorSearchDepth", "floor_codewords11.ogg", 2, 0, 150469, 14},
                             AtTheBound{"FloorPosts", "floor_codewords1.ogg", 2, 0, 304116, 16},
                             // The set-up: codebook entries sorted and placed, a lookup expanded, floor posts given
                             // their neighbours, residues' tables of class words.
                             AtTheBound{"CodebookEntries", "ordered_codebook.ogg", -1, 1000000, 13097, 14},
                             AtTheBound{"LookupExpansion", "lookup_expansion.ogg", -1, 1000000, 13346, 9},
                             AtTheBound{"FloorNeighbours", "floor_neighbours.ogg", -1, 0, 19264, 9},
                             AtTheBound{"ResidueClassWords", "residue_class_words.ogg", -1, 1000000, 13146, 8}),
                         [](const ::testing::TestParamInfo<AtTheBound>& info) { return std::string(info.param.name); });

TEST(ReadVorbis, ASetUpPastTheBoundIsRefusedBeforeTheDecoderBuildsIt) {
  // 7 million codebook entries to sort and place: 1.04 G units at opening, before any packet.
  VorbisDecoding decoding;
  const double seconds = test::CpuSecondsOf([&] {
    ExpectError(
        [&] { ReadVorbisBytes(WithPackets(Fixture("ordered_codebook_large.ogg"), 10, -1, 1000000), &decoding); },
        "Exception", "Unable to read ogg/vorbis sound file, error code: -1");
  });
  EXPECT_EQ(decoding.passes, 0u);
  // Measured: 0.01 s; built, the set-up takes 1.3 s (Debug -O0).
  EXPECT_LT(seconds, 0.1 * test::SANITIZER_SLOWDOWN);
}

TEST(ReadVorbis, DecodingMoreThanCountedIsRefused) {
  // The count's walk of the pages holds every packet the decoder decodes; should it fall short, the
  // decoding stops where the count does. So with the submaps it priced: a decoder that would loop over
  // more (a skip that left a submap without a channel) is refused before it does.
  const std::string mono = Fixture("mono.ogg");
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(mono.data()), mono.size());
  const VorbisWork work = CountVorbisWork(bytes).value();
  VorbisDecoding decoding;
  EXPECT_EQ(DecodeVorbis(bytes, work, &decoding)->size(), 11025u);
  EXPECT_EQ(decoding.packets, work.audioPackets);
  EXPECT_EQ(decoding.submaps, work.submaps);
  VorbisWork fewer = work;
  --fewer.audioPackets;
  ExpectError([&] { DecodeVorbis(bytes, fewer); }, "Exception", "Unable to read ogg/vorbis sound file, error code: -1");
  VorbisWork fewerSubmaps = work;
  --fewerSubmaps.submaps;
  VorbisDecoding refused;
  ExpectError([&] { DecodeVorbis(bytes, fewerSubmaps, &refused); }, "Exception",
              "Unable to read ogg/vorbis sound file, error code: -1");
  EXPECT_EQ(refused.packets, 1u) << "refused before any packet after the first";
}

TEST(ReadVorbis, SubmapsWithoutAChannelAreSkipped) {
  // The decoder loops over a submap's residue even when no channel is on it, reading no bit: skipped,
  // the samples stay the same. stereo.ogg with its channels on submap 7 of 15 loops over as many
  // submaps as stereo.ogg (one a mapping):
  VorbisDecoding fifteen, one;
  EXPECT_EQ(ReadVorbisBytes(Fixture("stereo_submaps15.ogg"), &fifteen), ReadVorbisBytes(Fixture("stereo.ogg"), &one));
  EXPECT_EQ(fifteen.submaps, one.submaps);
  // 13 empty submaps beside the two that carry the channels: the two are left.
  VorbisDecoding left;
  const std::vector<Sample> frames = ReadVorbisBytes(WithPackets(Fixture("submaps15_residue0.ogg"), 108), &left);
  EXPECT_EQ(left.submaps, 2u);
  EXPECT_EQ(frames, ReadVorbisBytes(WithPackets(Fixture("submaps2_residue0.ogg"), 108)));
}

// Bits of a Vorbis header packet, least significant first, as the format packs them.
class BitWriter {
 public:
  void put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if (value >> i & 1) bytes_.back() = static_cast<char>(bytes_.back() | 1 << (used_ % 8));
      ++used_;
    }
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t used_ = 0;
};

// A set-up header whose 64 residues all take their classes from one codebook of 22,000 unused entries
// of 8 dimensions: the decoder makes each residue a table of the codebook's entries and an 8-byte
// block per entry, 1.4 million blocks in all, asked for in 4 kB (0.96 G units of work, within the
// bound, so that the budget is what stops them).
std::string ManyBlocksSetup() {
  BitWriter bits;
  bits.put(5, 8);
  for (char c : std::string("vorbis")) bits.put(static_cast<uint8_t>(c), 8);
  bits.put(0, 8);  // one codebook
  bits.put(0x564342, 24);
  bits.put(8, 16);                                             // dimensions
  bits.put(22000, 24);                                         // entries
  bits.put(0, 1);                                              // not ordered
  bits.put(1, 1);                                              // sparse
  for (int entry = 0; entry < 22000; ++entry) bits.put(0, 1);  // unused
  bits.put(0, 4);                                              // no value lookup
  bits.put(0, 6);                                              // one time transform
  bits.put(0, 16);
  bits.put(0, 6);   // one floor
  bits.put(1, 16);  // of type 1
  bits.put(0, 5);   // no partitions
  bits.put(0, 2);   // multiplier 1
  bits.put(1, 4);   // range bits
  bits.put(63, 6);  // 64 residues
  for (int residue = 0; residue < 64; ++residue) {
    bits.put(0, 16);  // type 0
    bits.put(0, 24);  // begin
    bits.put(0, 24);  // end
    bits.put(0, 24);  // partition size 1
    bits.put(0, 6);   // one classification
    bits.put(0, 8);   // the class book: the shared codebook
    bits.put(0, 4);   // no cascade
  }
  bits.put(0, 6);   // one mapping
  bits.put(0, 16);  // of type 0
  bits.put(0, 1);   // one submap
  bits.put(0, 1);   // no coupling
  bits.put(0, 2);
  bits.put(0, 8);
  bits.put(0, 8);  // floor 0
  bits.put(0, 8);  // residue 0
  bits.put(0, 6);  // one mode
  bits.put(0, 1);
  bits.put(0, 16);
  bits.put(0, 16);
  bits.put(0, 8);
  bits.put(1, 1);  // framing
  return bits.bytes();
}

// An Ogg page of one packet: `flags` 2 marks the first page of the stream.
std::string OggPage(const std::string& serial, uint32_t sequence, uint8_t flags, const std::string& packet) {
  std::string page = std::string("OggS\0", 5) + static_cast<char>(flags) + std::string(8, '\0') + serial;
  for (int i = 0; i < 4; ++i) page += static_cast<char>(sequence >> (8 * i));
  page += std::string(4, '\0');  // the checksum, which the decoder does not check
  const size_t segments = packet.size() / 255 + 1;
  page += static_cast<char>(segments);
  page += std::string(segments - 1, '\xFF');
  page += static_cast<char>(packet.size() % 255);
  return page + packet;
}

// The identification and comment headers of mono.ogg, then `setup` as the third packet.
std::string WithSetup(const std::string& setup) {
  const std::string mono = Fixture("mono.ogg");
  const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(mono.data()), mono.size());
  const auto packet = [&](size_t index) {
    const std::vector<uint8_t> bytes = OggPacket(file, index).value();
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string serial = mono.substr(14, 4);
  return OggPage(serial, 0, 2, packet(0)) + OggPage(serial, 1, 0, packet(1)) + OggPage(serial, 2, 0, setup);
}

TEST(ReadVorbis, TheDecodersBudgetCountsWhatEachBlockCosts) {
  // Padded to 1,000,000 bytes, the file has the decoder's largest budget below 1 MB: 4 MiB + 64 bytes
  // per byte, 68.2 MB. The blocks' requested sizes (22.6 MB) would fit it; their cost with the
  // allocator's and the budget's records (about 80 bytes each, 146 MB in all) would not.
  std::string bytes = WithSetup(ManyBlocksSetup());
  ASSERT_LT(bytes.size(), 16000u);
  bytes.resize(1000000, '\0');
  const uint64_t budget = 4 * MiB + 64 * bytes.size();
  const Measured m = Measure([&] {
    ExpectError([&] { ReadVorbisBytes(bytes); }, "Exception", "Unable to read ogg/vorbis sound file, error code: -1");
  });
  // Measured natively (Debug -O0): 0.73 s idle, up to 1.2 s on a busy machine. Under
  // AddressSanitizer, which guards every allocation, 2.1 s (READ_SECONDS four times as long). This
  // limit is not what catches blocks counted at their requested size (that read takes about 1.6 s
  // idle); the peak check does.
  EXPECT_LT(m.seconds, 5 * test::READ_SECONDS);
  VONDREL_SKIP_WITHOUT_ALLOCATION_METER();
  // Counted at their requested sizes, the 1.4 million blocks held 90 MB by this meter.
  EXPECT_LT(m.peakBytes, budget);
  // The meter sees memory: the same headers with a set-up of ordinary size open and decode.
  const Measured control = Measure([&] { ReadVorbisBytes(Fixture("mono.ogg")); });
  EXPECT_GT(control.peakBytes, 11025 * sizeof(Sample));
}

}  // namespace
}  // namespace vondrel
