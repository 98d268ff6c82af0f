// The vector family: 2, 3 or 4 packed components over float32, float64, int32, int64, uint32 and
// uint64. Plain values, no padding (static_asserts below), uploaded byte for byte as GPU data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace vondrel {

template <class T, int N>
struct Vec {
  static_assert(N >= 2 && N <= 4);
  using Component = T;
  static constexpr int size = N;

  T data[N] = {};

  constexpr T& operator[](size_t i) { return data[i]; }
  constexpr const T& operator[](size_t i) const { return data[i]; }

  constexpr T& x() { return data[0]; }
  constexpr T x() const { return data[0]; }
  constexpr T& y() { return data[1]; }
  constexpr T y() const { return data[1]; }
  constexpr T& z() requires(N >= 3) { return data[2]; }
  constexpr T z() const requires(N >= 3) { return data[2]; }
  constexpr T& w() requires(N >= 4) { return data[3]; }
  constexpr T w() const requires(N >= 4) { return data[3]; }

  friend constexpr bool operator==(const Vec&, const Vec&) = default;
};

using Vec2f = Vec<float, 2>;
using Vec3f = Vec<float, 3>;
using Vec4f = Vec<float, 4>;
using Vec2F64 = Vec<double, 2>;
using Vec3F64 = Vec<double, 3>;
using Vec4F64 = Vec<double, 4>;
using Vec2I32 = Vec<int32_t, 2>;
using Vec3I32 = Vec<int32_t, 3>;
using Vec4I32 = Vec<int32_t, 4>;
using Vec2I64 = Vec<int64_t, 2>;
using Vec3I64 = Vec<int64_t, 3>;
using Vec4I64 = Vec<int64_t, 4>;
using Vec2U32 = Vec<uint32_t, 2>;
using Vec3U32 = Vec<uint32_t, 3>;
using Vec4U32 = Vec<uint32_t, 4>;
using Vec2U64 = Vec<uint64_t, 2>;
using Vec3U64 = Vec<uint64_t, 3>;
using Vec4U64 = Vec<uint64_t, 4>;

static_assert(sizeof(Vec2f) == 8 && sizeof(Vec3f) == 12 && sizeof(Vec4f) == 16);
static_assert(sizeof(Vec3F64) == 24 && sizeof(Vec3U64) == 24 && sizeof(Vec3I32) == 12);
static_assert(std::is_trivially_copyable_v<Vec4f> && std::is_standard_layout_v<Vec4f>);

template <class T>
inline constexpr bool IsVec = false;
template <class T, int N>
inline constexpr bool IsVec<Vec<T, N>> = true;

constexpr Vec2f NewVec2f(float x = 0, float y = 0) { return {x, y}; }
constexpr Vec3f NewVec3f(float x = 0, float y = 0, float z = 0) { return {x, y, z}; }
constexpr Vec4f NewVec4f(float x = 0, float y = 0, float z = 0, float w = 0) { return {x, y, z, w}; }
template <class T>
constexpr Vec<T, 2> NewVec2(T x, T y) { return {x, y}; }

inline constexpr Vec3f X = {1, 0, 0};
inline constexpr Vec3f Y = {0, 1, 0};
inline constexpr Vec3f Z = {0, 0, 1};

// "(1.00000  -2.50000  0.00000)": every component as float64 with five decimals, two blanks apart.
template <class T, int N>
std::string toString(const Vec<T, N>& v);

void appendVectorComponents(std::string& out, const double* components, int n);

template <class T, int N>
std::string toString(const Vec<T, N>& v) {
  double c[N];
  for (int i = 0; i < N; ++i) c[i] = static_cast<double>(v.data[i]);
  std::string out;
  appendVectorComponents(out, c, N);
  return out;
}

}  // namespace vondrel
