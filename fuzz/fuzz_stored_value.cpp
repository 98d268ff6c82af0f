// The storage's value decoding: a stored text read as every type the storage keeps.
#include <cstdint>
#include <string>

#include "core/json.hpp"
#include "reader_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = vondrel::fuzz::AsText({data, size});
  vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::FromJsonText<int32_t>(text); });
  vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::FromJsonText<int64_t>(text); });
  vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::FromJsonText<bool>(text); });
  vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) { vondrel::FromJsonText<std::string>(text); });
  vondrel::fuzz::ReadOrRefuse(data, size, [&](auto) {
    // What was read is written again and read back, as a later run of the program does.
    vondrel::FromJsonText<double>(vondrel::ToJsonText(vondrel::FromJsonText<double>(text)));
  });
  return 0;
}
