// Ogg Vorbis through ReadVorbis.
#include "reader_target.hpp"
#include "resources/audio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vondrel::fuzz::ReadOrRefuse(data, size, [](std::span<const uint8_t> bytes) {
    vondrel::Stream stream = vondrel::Stream::View(bytes);
    vondrel::ReadVorbis(stream);
  });
}
