// The JSON wrapper: parse, walk every value with the getters the readers use, and print.
#include "core/json.hpp"
#include "reader_target.hpp"

namespace {

// Touches every value; the depth is bounded by the parser's nesting limit.
void walk(const vondrel::Json& value) {
  value.getInt();
  value.getFloat();
  value.getStr();
  value.getBool();
  for (auto [key, member] : value.members()) {
    value.hasKey(key);
    walk(member);
  }
  for (vondrel::Json element : value.elements()) walk(element);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vondrel::fuzz::ReadOrRefuse(data, size, [](std::span<const uint8_t> bytes) {
    const vondrel::Json document = vondrel::ParseJson(vondrel::fuzz::AsText(bytes));
    walk(document);
    document.dump();
    document.pretty(2);
  });
}
