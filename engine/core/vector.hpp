// The vector family: 2, 3 or 4 packed components over float32, float64, int32, int64, uint32 and
// uint64. Plain values, no padding (static_asserts below), uploaded byte for byte as GPU data.
// The operations are written once over the family. Arithmetic is component by component in the
// component type, unchecked (IEEE results for division by zero); the build forbids fused
// multiply-add, so sums come out exactly in the order written here.
#pragma once

#include <cmath>
#include <concepts>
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

  // Setters, the only operations that change a vector in place.
  constexpr void x(T value) { data[0] = value; }
  constexpr void y(T value) { data[1] = value; }
  constexpr void z(T value) requires(N >= 3) { data[2] = value; }
  constexpr void w(T value) requires(N >= 4) { data[3] = value; }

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

// The scalar of a vector operation takes the component type; std::type_identity_t keeps `v * 2.0`
// from failing deduction on a float vector.
template <class T>
using Scalar = std::type_identity_t<T>;

// >>conversions

template <class T>
constexpr Vec<T, 2> ToVec2(const Vec<T, 3>& v) { return {v.data[0], v.data[1]}; }
template <class T>
constexpr Vec<T, 3> ToVec3(const Vec<T, 2>& v, Scalar<T> z) { return {v.data[0], v.data[1], z}; }
template <class T>
constexpr Vec<T, 3> ToVec3(const Vec<T, 4>& v) { return {v.data[0], v.data[1], v.data[2]}; }
template <class T>
constexpr Vec<T, 3> xyz(const Vec<T, 4>& v) { return ToVec3(v); }
template <class T>
constexpr Vec<T, 4> ToVec4(const Vec<T, 3>& v, Scalar<T> w) { return {v.data[0], v.data[1], v.data[2], w}; }

// >>arithmetic

template <class T, int N>
constexpr Vec<T, N> operator+(const Vec<T, N>& a, const Vec<T, N>& b) {
  Vec<T, N> r;
  for (int i = 0; i < N; ++i) r.data[i] = a.data[i] + b.data[i];
  return r;
}

template <class T, int N>
constexpr Vec<T, N> operator-(const Vec<T, N>& a, const Vec<T, N>& b) {
  Vec<T, N> r;
  for (int i = 0; i < N; ++i) r.data[i] = a.data[i] - b.data[i];
  return r;
}

// Flips every sign, so a 0 component becomes -0.
template <class T, int N>
constexpr Vec<T, N> operator-(const Vec<T, N>& a) {
  Vec<T, N> r;
  for (int i = 0; i < N; ++i) r.data[i] = -a.data[i];
  return r;
}

template <class T, int N>
constexpr Vec<T, N> operator*(const Vec<T, N>& a, const Vec<T, N>& b) {
  Vec<T, N> r;
  for (int i = 0; i < N; ++i) r.data[i] = a.data[i] * b.data[i];
  return r;
}

template <class T, int N>
constexpr Vec<T, N> operator*(const Vec<T, N>& a, Scalar<T> s) {
  Vec<T, N> r;
  for (int i = 0; i < N; ++i) r.data[i] = a.data[i] * s;
  return r;
}

template <class T, int N>
constexpr Vec<T, N> operator*(Scalar<T> s, const Vec<T, N>& a) {
  Vec<T, N> r;
  for (int i = 0; i < N; ++i) r.data[i] = s * a.data[i];
  return r;
}

// Divides by the scalar itself, not by a multiplication with its reciprocal (which rounds differently).
template <class T, int N>
constexpr Vec<T, N> operator/(const Vec<T, N>& a, Scalar<T> s) {
  Vec<T, N> r;
  for (int i = 0; i < N; ++i) r.data[i] = a.data[i] / s;
  return r;
}

template <class T, int N>
constexpr Vec<T, N>& operator+=(Vec<T, N>& a, const Vec<T, N>& b) { return a = a + b; }
template <class T, int N>
constexpr Vec<T, N>& operator-=(Vec<T, N>& a, const Vec<T, N>& b) { return a = a - b; }
template <class T, int N>
constexpr Vec<T, N>& operator*=(Vec<T, N>& a, Scalar<T> s) { return a = a * s; }
template <class T, int N>
constexpr Vec<T, N>& operator/=(Vec<T, N>& a, Scalar<T> s) { return a = a / s; }

// >>geometry

// x1*x2 + y1*y2 (+ z1*z2 ...), summed from x onward.
template <class T, int N>
constexpr T Dot(const Vec<T, N>& a, const Vec<T, N>& b) {
  T sum = a.data[0] * b.data[0];
  for (int i = 1; i < N; ++i) sum = sum + a.data[i] * b.data[i];
  return sum;
}

// The square root of the squares summed from x onward, in the component type.
template <std::floating_point T, int N>
T Length(const Vec<T, N>& v) {
  return std::sqrt(Dot(v, v));
}

// Scaled to length 1; a vector of length 0 comes back unchanged (signed zeros kept). A NaN length
// is not equal to 0, so NaN components spread as IEEE arithmetic makes them.
template <std::floating_point T, int N>
Vec<T, N> Normalized(const Vec<T, N>& v) {
  const T length = Length(v);
  if (length != 0) return v / length;
  return v;
}

template <class T>
constexpr Vec<T, 3> Cross(const Vec<T, 3>& a, const Vec<T, 3>& b) {
  return {a.data[1] * b.data[2] - a.data[2] * b.data[1], a.data[2] * b.data[0] - a.data[0] * b.data[2],
          a.data[0] * b.data[1] - a.data[1] * b.data[0]};
}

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
