// Gradient noise. The hash and the float steps are fixed exactly (float32 here, float64 there), so the
// same position and seed give the same value on every platform, up to the last bit of sin and cos.
#include "noise.hpp"

#include <cmath>
#include <cstring>

namespace vondrel {

namespace {

// High 64 bits XOR low 64 bits of the full product.
uint64_t hiXorLo(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product >> 64) ^ static_cast<uint64_t>(product);
}

uint64_t scramble(uint64_t v) {
  return hiXorLo(hiXorLo(v ^ 0xe7037ed1a0b428dbULL, 0xa0761d6478bd642fULL), 0xeb44accab455d16dULL);
}

uint64_t mix(uint64_t r, uint64_t field) {
  r += scramble(field);
  r += r << 10;
  r ^= r >> 6;
  return r;
}

uint64_t finish(uint64_t r) {
  r += r << 3;
  r ^= r >> 11;
  r += r << 15;
  return r;
}

uint64_t floatField(float value) {
  const double widened = static_cast<double>(value) + 0.0;  // -0 + 0 is +0
  uint64_t bits;
  std::memcpy(&bits, &widened, sizeof bits);
  return bits;
}

}  // namespace

int64_t hashCorner(float x, float y, int32_t seed) {
  uint64_t r = 0;
  r = mix(r, floatField(x));
  r = mix(r, floatField(y));
  r = mix(r, static_cast<uint64_t>(static_cast<int64_t>(seed)));
  return static_cast<int64_t>(finish(r));
}

Vec2f randomGradient(const Vec2f& corner, int32_t seed) {
  const int64_t h = hashCorner(corner.data[0], corner.data[1], seed);
  const float unit = static_cast<float>(h) * 0x1p-63f;  // -1 to 1
  const float theta = static_cast<float>(static_cast<double>(unit) * 6.283185307179586);
  return {std::cos(theta), std::sin(theta)};
}

float interpolate(float a, float b, float t) {
  const double u = t;
  const double fade = ((6 * u - 15) * u + 10) * u * u * u;
  return static_cast<float>(a + fade * static_cast<double>(b - a));
}

float Perlin(const Vec2f& p, int32_t seed) {
  const Vec2f c = {std::floor(p.data[0]), std::floor(p.data[1])};
  const auto cornerValue = [&](const Vec2f& k) { return Dot(randomGradient(k, seed), p - k); };
  const Vec2f c10 = c + Vec2f{1, 0};
  const Vec2f c01 = c + Vec2f{0, 1};
  const Vec2f c11 = c + Vec2f{1, 1};
  const float fx = p.data[0] - c.data[0];
  const float fy = p.data[1] - c.data[1];
  const float e0 = interpolate(cornerValue(c), cornerValue(c01), fy);
  const float e1 = interpolate(cornerValue(c10), cornerValue(c11), fy);
  return interpolate(e0, e1, fx);
}

}  // namespace vondrel
