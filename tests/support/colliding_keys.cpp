// libstdc++ hashes a string with a fixed-seed multiply-and-shift hash over 8-byte words, seeded with
// the length. After the prefix's words one word is free and the last is solved so that the state
// after it is always the same; solutions holding a forbidden byte are skipped.
#include "support/colliding_keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <cstring>

namespace vondrel::test {

std::vector<std::string> CollidingKeys(size_t count, std::string_view forbidden, std::string_view prefix) {
  constexpr uint64_t MUL = 0xc6a4a7935bd1e995ULL;
  constexpr uint64_t SEED = 0xc70f6907ULL;
  constexpr uint64_t TARGET = 0x5eed5eed5eed5eedULL;
  constexpr std::string_view DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz";
  EXPECT_EQ(prefix.size() % 8, 0u) << "the prefix must be whole words";
  uint64_t inverse = MUL;  // Newton's iteration for the inverse modulo 2^64
  for (int i = 0; i < 6; ++i) inverse *= 2 - MUL * inverse;
  auto shiftMix = [](uint64_t v) { return v ^ (v >> 47); };  // its own inverse
  auto mixWord = [&](uint64_t w) { return shiftMix(w * MUL) * MUL; };
  bool allowed[256];
  for (int b = 0; b < 256; ++b) allowed[b] = forbidden.find(char(b)) == std::string_view::npos;
  uint64_t start = SEED ^ ((prefix.size() + 16) * MUL);
  for (size_t at = 0; at + 8 <= prefix.size(); at += 8) {
    uint64_t w;
    std::memcpy(&w, prefix.data() + at, 8);
    start = (start ^ mixWord(w)) * MUL;
  }
  std::vector<std::string> keys;
  char first[8] = {'k', '0', '0', '0', '0', '0', '0', '0'};
  for (uint64_t n = 0; keys.size() < count; ++n) {
    uint64_t rest = n;
    for (int i = 7; i > 0; --i, rest /= DIGITS.size()) first[i] = DIGITS[rest % DIGITS.size()];
    uint64_t w1;
    std::memcpy(&w1, first, 8);
    const uint64_t state = (start ^ mixWord(w1)) * MUL;
    const uint64_t w2 = shiftMix(((TARGET * inverse) ^ state) * inverse) * inverse;
    unsigned char second[8];
    std::memcpy(second, &w2, 8);
    bool fits = true;
    for (int i = 0; i < 8 && fits; ++i) fits = allowed[second[i]];
    if (fits)
      keys.push_back(std::string(prefix) + std::string(first, 8) +
                     std::string(reinterpret_cast<const char*>(second), 8));
  }
  return keys;
}

void ExpectOneHash(const std::vector<std::string>& keys) {
#if defined(__GLIBCXX__) && SIZE_MAX == UINT64_MAX
  if (keys.empty()) return;
  const size_t hash = std::hash<std::string_view>{}(keys.front());
  EXPECT_EQ(std::count_if(keys.begin(), keys.end(),
                          [&](const std::string& k) { return std::hash<std::string_view>{}(k) == hash; }),
            std::ptrdiff_t(keys.size()))
      << "the keys do not share one hash";
#else
  (void)keys;
#endif
}

}  // namespace vondrel::test
