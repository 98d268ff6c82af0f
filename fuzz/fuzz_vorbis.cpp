// Ogg Vorbis through ReadVorbis.
//
// A file the reader accepts may ask for up to a second of decoding (release build), several under the
// sanitizers: at that pace the fuzzer would spend its run on a few long sounds. So a file whose counted
// work lies between a tenth of the bound and the bound is not read here (the reader's tests time such
// files). Everything else is read whole, so a count that falls short of the decoder's real work by more
// than the sanitizers' slowdown still shows as a timeout, and the refusal past the bound is exercised.
#include "reader_target.hpp"
#include "resources/audio.hpp"
#include "resources/vorbis_work.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto work = vondrel::CountVorbisWork({data, size});
  if (work && work->units > vondrel::MAX_VORBIS_WORK / 10 && work->units <= vondrel::MAX_VORBIS_WORK) return -1;
  return vondrel::fuzz::ReadOrRefuse(data, size, [](std::span<const uint8_t> bytes) {
    vondrel::Stream stream = vondrel::Stream::View(bytes);
    vondrel::ReadVorbis(stream);
  });
}
