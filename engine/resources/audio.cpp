// Sound readers: Sun AU (16-bit big-endian PCM) and Ogg Vorbis (through stb_vorbis) into SoundData.
//
// Main thread, load time. Every failure raises; nothing is caught here. No resampling and no sample
// format conversion: the mixer plays 44100 Hz stereo int16 only, so anything else is refused with a
// hint how to convert the file.
#include "resources/audio.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/os.hpp"
#include "resources/ogg.hpp"
#include "resources/vorbis_decoder.hpp"
#include "resources/vorbis_memory.hpp"
#include "resources/vorbis_work.hpp"

// The decoder itself is compiled once, in stb_vorbis.cpp.
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace vondrel {
namespace {

constexpr uint32_t playbackRate = 44100;        // frames per second of every SoundData
constexpr uint32_t auMagicNumber = 0x2E736E64;  // ".snd"
constexpr uint32_t auLinear16 = 3;              // the AU encoding of signed 16-bit linear PCM

// The six header values, in file order.
struct AUHeader {
  uint32_t magicNumber;
  uint32_t dataOffset;  // byte position of the first sample
  uint32_t dataSize;    // not used: the data runs to the end of the stream
  uint32_t encoding;    // must be 3: the data is read as signed 16-bit big-endian
  uint32_t sampleRate;
  uint32_t channels;
};

// Decoded Vorbis samples are floats of nominal range -1 to 1; see decodeBlocks for this bound. As the
// bits of a float's magnitude order like its value, and a NaN's lie above every number's, a sample is
// within the bound when its magnitude bits are below those of 128.
constexpr uint32_t MAX_VORBIS_SAMPLE_BITS = 0x43000000;  // 128.0f

// The longest sound the Vorbis reader decodes: 10 minutes, 105.84 MB of frames. A few kilobytes of
// minimal packets would otherwise decode to hundreds of megabytes.
constexpr size_t MAX_VORBIS_FRAMES = size_t{10} * 60 * playbackRate;

// The library's float-to-int16 conversion for |x| < 128: adding 384 + 2^-16 rounds x to a multiple
// of 2^-15 in the float's mantissa, from which the scaled integer is taken; then it is clamped. Any
// other x gives some value without overflow (unsigned arithmetic), for callers that convert first and
// refuse such a sample after.
int16_t vorbisSample(float x) {
  const float shifted = x + (1.5f * (1 << 8) + 0.5f / (1 << 15));
  const int32_t v = static_cast<int32_t>(std::bit_cast<uint32_t>(shifted) - (((150u - 15) << 23) + (1u << 22)));
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

uint32_t magnitudeBits(float x) { return std::bit_cast<uint32_t>(x) & 0x7FFFFFFF; }

// One decoded block of `count` frames into frames at `out`, mono onto both sides; false when a sample
// lies outside the range the conversion is exact in. Without branches, so that both loops vectorise.
bool convertBlock(float* const* channels, bool stereo, size_t count, Sample* out) {
  const float* left = channels[0];
  uint32_t largest = 0;
  if (stereo) {
    const float* right = channels[1];
    for (size_t i = 0; i < count; ++i) {
      largest = std::max({largest, magnitudeBits(left[i]), magnitudeBits(right[i])});
      out[i] = {vorbisSample(left[i]), vorbisSample(right[i])};
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      largest = std::max(largest, magnitudeBits(left[i]));
      const int16_t sample = vorbisSample(left[i]);
      out[i] = {sample, sample};
    }
  }
  return largest < MAX_VORBIS_SAMPLE_BITS;
}

// An open decoder, closed at the end of the scope: before the VorbisMemory that holds its memory.
struct CloseDecoder {
  void operator()(stb_vorbis* decoder) const noexcept { stb_vorbis_close(decoder); }
};
using VorbisDecoder = std::unique_ptr<stb_vorbis, CloseDecoder>;

// The comment header (the file's second packet): its vendor text and every comment must lie inside the
// packet. The decoder takes their lengths on trust, allocates and walks that much, and on one of its
// error paths reads a comment list it never got.
bool commentHeaderFits(std::span<const uint8_t> file) {
  const std::optional<std::vector<uint8_t>> packet = OggPacket(file, 1);
  if (!packet) return false;
  const size_t size = packet->size();
  size_t at = 7;  // the packet type and "vorbis"
  auto length = [&](uint64_t& value) {
    if (at > size || size - at < 4) return false;
    const uint8_t* p = packet->data() + at;
    value = uint64_t{p[0]} | uint64_t{p[1]} << 8 | uint64_t{p[2]} << 16 | uint64_t{p[3]} << 24;
    at += 4;
    return true;
  };
  uint64_t vendor = 0, comments = 0;
  if (!length(vendor) || vendor > size - at) return false;
  at += vendor;
  if (!length(comments) || comments > (size - at) / 4) return false;
  for (uint64_t i = 0; i < comments; ++i) {
    uint64_t text = 0;
    if (!length(text) || text > size - at) return false;
    at += text;
  }
  return true;
}

// The decoder's memory budget for a file: its set-up and buffers for a real file take a few hundred
// kilobytes; what a forged header asks beyond the budget fails as an allocation, before the decoder
// walks the structures it would hold.
size_t vorbisBudget(size_t fileSize) { return std::min<size_t>(256u << 20, (4u << 20) + 64 * fileSize); }

// Room for at least `count` frames: that many while they are at most half the limit, else the whole
// limit, so that growing holds at most half the limit and the limit together (158.76 MB). The sound is
// written front to back right after, so its pages may as well be large.
void makeRoom(std::vector<Sample>& frames, size_t count) {
  frames.reserve(count > MAX_VORBIS_FRAMES / 2 ? MAX_VORBIS_FRAMES : count);
  os::AdviseLargePages(frames.data(), frames.capacity() * sizeof(Sample));
}

// Room for a sound that outgrew its room (or declared none): a sixteenth of the limit (37.5 s), then
// the limit's. Memory a sound has not written to yet costs address space only, while copying into
// fresh memory is what a long sound's read would spend much of its time on: the room moves at most
// twice, and a short file's room is at most a sixteenth of the limit.
size_t grownRoom(size_t capacity, size_t needed) {
  constexpr size_t SIXTEENTH = MAX_VORBIS_FRAMES / 16;
  return capacity < SIXTEENTH && needed <= SIXTEENTH ? SIXTEENTH : MAX_VORBIS_FRAMES;
}

[[noreturn]] void RaiseSampleRate(int64_t rate, std::string_view resampleOptions) {
  const std::string expected = std::to_string(playbackRate);
  RaiseException("Only support sample rate of " + expected + " Hz but got " + std::to_string(rate) +
                 " Hz, please resample (e.g. ffmpeg -i <infile> " + std::string(resampleOptions) + expected +
                 " <outfile>)");
}

[[noreturn]] void RaiseTooLong() {
  RaiseException("Only support sounds of at most 10 minutes (" + std::to_string(MAX_VORBIS_FRAMES) +
                 " frames), but the ogg/vorbis file is longer");
}

[[noreturn]] void RaiseChannelCount(int64_t channels) {
  RaiseException("Only support mono and stereo audio at the moment (1 or 2 channels), but found " +
                 std::to_string(channels));
}

// -1 is the code of the library's whole-file decoder for a file it cannot open.
[[noreturn]] void RaiseUndecodable() { RaiseException("Unable to read ogg/vorbis sound file, error code: -1"); }

// Decodes the rest of the file block by block through the library's float output, each block turned
// into int16 as its whole-file decoder turns it and appended to `frames`, whose room grows when it is
// full. A sample 128 times beyond full scale comes from corrupt data only, and is where that
// conversion stops being exact: such a file is refused like one that cannot be opened. A file decoding
// to more frames than the limit is refused when its decoding passes it, one decoding more packets than
// its work was counted for (`packets`, the one decoded at opening included) when it does. `decoded`
// holds the packets decoded so far (1 after opening) and counts on.
void decodeBlocks(stb_vorbis* decoder, bool stereo, uint64_t packets, std::vector<Sample>& frames,
                  uint64_t& decoded) {
  float** outputs = nullptr;
  while (const int count = stb_vorbis_get_frame_float(decoder, nullptr, &outputs)) {
    if (++decoded > packets) RaiseUndecodable();
    const size_t done = frames.size();
    if (static_cast<size_t>(count) > MAX_VORBIS_FRAMES - done) RaiseTooLong();
    if (done + count > frames.capacity()) makeRoom(frames, grownRoom(frames.capacity(), done + count));
    frames.resize(done + count);
    if (!convertBlock(outputs, stereo, count, frames.data() + done)) RaiseUndecodable();
  }
}

}  // namespace

// >>AU

Sample readSample(Stream& stream, uint32_t channels) {
  const int16_t left = stream.readBE<int16_t>();
  const int16_t right = channels == 2 ? stream.readBE<int16_t>() : left;
  return {left, right};
}

SoundData ReadAU(Stream& stream) {
  AUHeader header;
  header.magicNumber = stream.readBE<uint32_t>();
  header.dataOffset = stream.readBE<uint32_t>();
  header.dataSize = stream.readBE<uint32_t>();
  header.encoding = stream.readBE<uint32_t>();
  header.sampleRate = stream.readBE<uint32_t>();
  header.channels = stream.readBE<uint32_t>();

  Assert(header.magicNumber == auMagicNumber, {"audio", 48, 3}, "header.magicNumber == 0x2E736E64");
  if (header.sampleRate != playbackRate) RaiseSampleRate(header.sampleRate, "-ar ");
  if (header.channels != 1 && header.channels != 2) RaiseChannelCount(header.channels);
  // Any other encoding (8-bit, mu-law, float ...) read as 16-bit samples would play as loud noise.
  if (header.encoding != auLinear16)
    RaiseException("Only support 16-bit linear PCM AU data (encoding 3), but found encoding " +
                   std::to_string(header.encoding));
  // NOTE: 16 bytes past the header are read and dropped even when the data starts earlier, so a file
  // shorter than 40 bytes fails here with the stream's read error.
  uint8_t ignored[16];
  stream.readBytes(ignored, sizeof ignored);

  SoundData sound = NewSoundData();
  stream.setPosition(header.dataOffset);
  sound->reserve(stream.remaining() / (2 * header.channels));
  while (!stream.atEnd()) sound->push_back(readSample(stream, header.channels));
  return sound;
}

// >>Vorbis

SoundData ReadVorbis(Stream& stream, VorbisDecoding* decoding) {
  const std::span<const uint8_t> bytes = stream.readRest();
  if (bytes.empty()) RaiseIndexEmpty();
  // The decoder takes an int length; refuse what would not fit instead of handing it a wrong one.
  if (bytes.size() > INT_MAX) RaiseRangeError(static_cast<int64_t>(bytes.size()), INT_MIN, INT_MAX);

  if (!commentHeaderFits(bytes)) RaiseUndecodable();
  // Counted before the decoder reads the set-up: a mapping of 16 submaps would overrun its table.
  const std::optional<VorbisWork> work = CountVorbisWork(bytes);
  if (!work) RaiseUndecodable();
  return DecodeVorbis(bytes, *work, decoding);
}

SoundData DecodeVorbis(std::span<const uint8_t> bytes, const VorbisWork& work, VorbisDecoding* decoding) {
  // Counted as it happens, so that a refused read shows how far the decoder got.
  VorbisDecoding unseen;
  VorbisDecoding& done = decoding ? *decoding : unseen;
  done = {};
  // The decoder builds its set-up and decodes the first packet as it opens: past the work bound there,
  // refused before it does.
  if (work.openingUnits > MAX_VORBIS_WORK) RaiseUndecodable();
  VorbisMemory memory(vorbisBudget(bytes.size()));
  ++done.passes;
  VorbisDecoder decoder(stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr));
  if (!decoder) RaiseUndecodable();
  ++done.packets;
  const stb_vorbis_info info = stb_vorbis_get_info(decoder.get());
  if (info.sample_rate != playbackRate) RaiseSampleRate(info.sample_rate, "-acodec libvorbis -ar ");
  if (info.channels != 1 && info.channels != 2) RaiseChannelCount(info.channels);
  const bool stereo = info.channels == 2;
  // Past the decoder's work bound: refused before more than the packet decoded at opening.
  if (work.units > MAX_VORBIS_WORK) RaiseUndecodable();
  // The count priced the packets after the first with only the submaps that carry a channel: taken
  // from the table the decode loop goes over, so that a skip that left more is refused, not run.
  SkipChannellessSubmaps(decoder.get());
  done.submaps = static_cast<uint64_t>(LoopedSubmaps(decoder.get()));
  if (done.submaps > work.submaps) RaiseUndecodable();

  // The length the file declares: the frames between its first and last granule positions are fewer
  // than it holds (it may start at a nonzero position), so a file declaring more than the limit there is
  // refused without decoding. A declared length is only a hint for the room made at first; the file is
  // decoded once, to its end, its room growing to the limit if it holds more.
  SoundData sound = NewSoundData();
  std::vector<Sample>& frames = *sound;
  if (const std::optional<OggGranules> declared = OggGranulePositions(bytes)) {
    if (declared->first <= declared->last && declared->last - declared->first > MAX_VORBIS_FRAMES) RaiseTooLong();
    if (declared->last <= MAX_VORBIS_FRAMES) makeRoom(frames, declared->last);
  }
  decodeBlocks(decoder.get(), stereo, work.audioPackets, frames, done.packets);
  decoder.reset();  // its memory back before the sound may be copied once more
  // A declared length far beyond the decoded one leaves no large unused buffer behind.
  if (frames.size() < frames.capacity() / 2) frames.shrink_to_fit();
  return sound;
}

}  // namespace vondrel
