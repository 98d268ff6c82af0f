// Sound readers: Sun AU (16-bit big-endian PCM) and Ogg Vorbis (through stb_vorbis) into SoundData.
//
// Main thread, load time. Every failure raises; nothing is caught here. No resampling and no sample
// format conversion: the mixer plays 44100 Hz stereo int16 only, so anything else is refused with a
// hint how to convert the file.
#include "resources/audio.hpp"

#include <climits>
#include <cstdlib>  // Required for: free (the decoder allocates with malloc)
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/errors.hpp"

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

struct FreeDecoded {
  void operator()(short* samples) const noexcept { std::free(samples); }
};

[[noreturn]] void RaiseSampleRate(int64_t rate, std::string_view resampleOptions) {
  const std::string expected = std::to_string(playbackRate);
  RaiseException("Only support sample rate of " + expected + " Hz but got " + std::to_string(rate) +
                 " Hz, please resample (e.g. ffmpeg -i <infile> " + std::string(resampleOptions) + expected +
                 " <outfile>)");
}

[[noreturn]] void RaiseChannelCount(int64_t channels) {
  RaiseException("Only support mono and stereo audio at the moment (1 or 2 channels), but found " +
                 std::to_string(channels));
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

SoundData ReadVorbis(Stream& stream) {
  const std::span<const uint8_t> bytes = stream.readRest();
  if (bytes.empty()) RaiseIndexEmpty();
  // The decoder takes an int length; refuse what would not fit instead of handing it a wrong one.
  if (bytes.size() > INT_MAX) RaiseRangeError(static_cast<int64_t>(bytes.size()), INT_MIN, INT_MAX);

  int channels = 0;
  int sampleRate = 0;
  short* output = nullptr;
  const int frames =
      stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()), &channels, &sampleRate, &output);
  // Owned from here, so that every error below frees it too.
  const std::unique_ptr<short, FreeDecoded> decoded(output);
  if (frames < 0) RaiseException("Unable to read ogg/vorbis sound file, error code: " + std::to_string(frames));
  if (sampleRate != static_cast<int>(playbackRate)) RaiseSampleRate(sampleRate, "-acodec libvorbis -ar ");

  SoundData sound = NewSoundData();
  if (channels == 2) {
    // Interleaved left/right int16 is exactly the layout of Sample.
    sound->resize(static_cast<size_t>(frames));
    if (frames > 0) std::memcpy(sound->data(), decoded.get(), static_cast<size_t>(frames) * sizeof(Sample));
  } else if (channels == 1) {
    sound->reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) sound->push_back({decoded.get()[i], decoded.get()[i]});
  } else {
    RaiseChannelCount(channels);
  }
  return sound;
}

}  // namespace vondrel
