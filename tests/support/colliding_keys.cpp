// libstdc++ hashes a string with a fixed-seed multiply-and-shift hash over 8-byte words. For a key of
// two words the first is free and the second is solved so that the state after it is always the
// same; solutions holding a forbidden byte are skipped.
#include "support/colliding_keys.hpp"

#include <cstdint>
#include <cstring>

namespace vondrel::test {

std::vector<std::string> CollidingKeys(size_t count, std::string_view forbidden) {
  constexpr uint64_t MUL = 0xc6a4a7935bd1e995ULL;
  constexpr uint64_t SEED = 0xc70f6907ULL;
  constexpr uint64_t TARGET = 0x5eed5eed5eed5eedULL;
  constexpr std::string_view DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz";
  uint64_t inverse = MUL;  // Newton's iteration for the inverse modulo 2^64
  for (int i = 0; i < 6; ++i) inverse *= 2 - MUL * inverse;
  auto shiftMix = [](uint64_t v) { return v ^ (v >> 47); };  // its own inverse
  bool allowed[256];
  for (int b = 0; b < 256; ++b) allowed[b] = forbidden.find(char(b)) == std::string_view::npos;
  std::vector<std::string> keys;
  char first[8] = {'k', '0', '0', '0', '0', '0', '0', '0'};
  for (uint64_t n = 0; keys.size() < count; ++n) {
    uint64_t rest = n;
    for (int i = 7; i > 0; --i, rest /= DIGITS.size()) first[i] = DIGITS[rest % DIGITS.size()];
    uint64_t w1;
    std::memcpy(&w1, first, 8);
    const uint64_t state = ((SEED ^ (16 * MUL)) ^ (shiftMix(w1 * MUL) * MUL)) * MUL;
    const uint64_t w2 = shiftMix(((TARGET * inverse) ^ state) * inverse) * inverse;
    unsigned char second[8];
    std::memcpy(second, &w2, 8);
    bool fits = true;
    for (int i = 0; i < 8 && fits; ++i) fits = allowed[second[i]];
    if (fits) keys.push_back(std::string(first, 8) + std::string(reinterpret_cast<const char*>(second), 8));
  }
  return keys;
}

}  // namespace vondrel::test
