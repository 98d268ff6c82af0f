// Lists of Vulkan flag bits, as the engine keeps them: their text form, "[NAME_A, NAME_B]", from a table
// of bit names (a bit missing from the table is written as its number), and the mask Vulkan takes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ranges>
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

// The OR of the bits of a list (VkFlags is 32 bits wide); an empty list gives 0.
template <std::ranges::input_range Bits>
uint32_t FlagMask(const Bits& bits) {
  uint32_t mask = 0;
  for (auto bit : bits) mask |= static_cast<uint32_t>(bit);
  return mask;
}

}  // namespace vondrel
