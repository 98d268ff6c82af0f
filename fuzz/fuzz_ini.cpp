// The ini reader (the settings files and the level definitions).
#include "core/ini.hpp"
#include "reader_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vondrel::fuzz::ReadOrRefuse(data, size, [](std::span<const uint8_t> bytes) {
    vondrel::ReadIni(vondrel::fuzz::AsText(bytes), "fuzz.ini");
  });
}
