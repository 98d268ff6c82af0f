// The text form of a list of Vulkan flag bits, "[NAME_A, NAME_B]", from a table of bit names; a bit
// missing from the table is written as its number. Used by the text forms of memory types and buffers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace vondrel {

template <class Bit, size_t N>
std::string BitListText(const std::vector<Bit>& bits, const std::pair<Bit, const char*> (&names)[N]) {
  std::string text = "[";
  for (size_t i = 0; i < bits.size(); ++i) {
    if (i > 0) text += ", ";
    auto named = std::find_if(std::begin(names), std::end(names), [&](const auto& n) { return n.first == bits[i]; });
    text += named != std::end(names) ? std::string(named->second) : std::to_string(static_cast<uint32_t>(bits[i]));
  }
  text += ']';
  return text;
}

}  // namespace vondrel
