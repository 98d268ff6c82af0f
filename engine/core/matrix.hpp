// The matrix family: R rows by C columns over float32 or float64, stored row-major as one flat
// array (element (r, c) at r*C + c). Vectors are columns multiplied on the right, so A * B applies B
// first. Products, constructors and the two orthographic projections live here; element access is
// bounds-checked, the products read the array directly. The build forbids fused multiply-add, so
// every sum is formed in the order written.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/errors.hpp"
#include "core/vector.hpp"

namespace vondrel {

template <class T, int R, int C>
struct Mat {
  using Element = T;
  static constexpr int rows = R;
  static constexpr int cols = C;
  static constexpr int size = R * C;

  T data[R * C] = {};

  // Element by flat index (0 to R*C - 1); outside, the index error naming the index.
  constexpr T& operator[](int64_t i) { return data[checkedIndex(i)]; }
  constexpr const T& operator[](int64_t i) const { return data[checkedIndex(i)]; }

  // Element of row r, column c: the flat offset r*C + c is checked, not r and c one by one, so
  // (0, 5) of a 4 x 4 matrix is element 5. An offset that overflows is an overflow error.
  constexpr T& operator()(int64_t r, int64_t c) { return data[checkedIndex(flatIndex(r, c))]; }
  constexpr const T& operator()(int64_t r, int64_t c) const { return data[checkedIndex(flatIndex(r, c))]; }

  static constexpr int64_t flatIndex(int64_t r, int64_t c) {
    int64_t offset = 0;
    if (__builtin_mul_overflow(r, int64_t{C}, &offset) || __builtin_add_overflow(offset, c, &offset)) RaiseOverflow();
    return offset;
  }

  static constexpr size_t checkedIndex(int64_t i) {
    if (i < 0 || i >= R * C) [[unlikely]]
      RaiseIndexError(i, 0, R * C - 1);
    return static_cast<size_t>(i);
  }

  friend constexpr bool operator==(const Mat&, const Mat&) = default;
};

using Mat2 = Mat<float, 2, 2>;
using Mat23 = Mat<float, 2, 3>;
using Mat32 = Mat<float, 3, 2>;
using Mat3 = Mat<float, 3, 3>;
using Mat34 = Mat<float, 3, 4>;
using Mat43 = Mat<float, 4, 3>;
using Mat4 = Mat<float, 4, 4>;
using Mat2F64 = Mat<double, 2, 2>;
using Mat23F64 = Mat<double, 2, 3>;
using Mat32F64 = Mat<double, 3, 2>;
using Mat3F64 = Mat<double, 3, 3>;
using Mat34F64 = Mat<double, 3, 4>;
using Mat43F64 = Mat<double, 4, 3>;
using Mat4F64 = Mat<double, 4, 4>;

static_assert(sizeof(Mat4) == 64 && sizeof(Mat23) == 24 && sizeof(Mat4F64) == 128);
static_assert(std::is_trivially_copyable_v<Mat4> && std::is_standard_layout_v<Mat4>);

template <class T>
inline constexpr bool IsMat = false;
template <class T, int R, int C>
inline constexpr bool IsMat<Mat<T, R, C>> = true;

inline constexpr Mat4 Unit4f32 = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
inline constexpr Mat4 Unit4 = Unit4f32;

// >>rows and columns

// Row i as a vector: elements i*C to i*C + C - 1, each checked like operator[].
template <class T, int R, int C>
  requires(C >= 2 && C <= 4)
constexpr Vec<T, C> Row(const Mat<T, R, C>& m, int64_t i) {
  const int64_t start = Mat<T, R, C>::flatIndex(i, 0);
  Vec<T, C> v;
  for (int k = 0; k < C; ++k) v.data[k] = m[start + k];
  return v;
}

// Column j as a vector: elements j, j + C, j + 2C, ..., each checked like operator[].
template <class T, int R, int C>
  requires(R >= 2 && R <= 4)
constexpr Vec<T, R> Col(const Mat<T, R, C>& m, int64_t j) {
  Vec<T, R> v;
  for (int k = 0; k < R; ++k) v.data[k] = m[Mat<T, R, C>::flatIndex(k, j)];
  return v;
}

// >>products

// Element (i, j) is the sum over k of a(i, k) * b(k, j), summed in order of k; rows are formed one
// after another.
template <class T, int R, int K, int C>
constexpr Mat<T, R, C> operator*(const Mat<T, R, K>& a, const Mat<T, K, C>& b) {
  Mat<T, R, C> m;
  for (int i = 0; i < R; ++i) {
    for (int j = 0; j < C; ++j) {
      T sum = a.data[i * K] * b.data[j];
      for (int k = 1; k < K; ++k) sum = sum + a.data[i * K + k] * b.data[k * C + j];
      m.data[i * C + j] = sum;
    }
  }
  return m;
}

// M * v with v a column: component i is the sum over k of m(i, k) * v[k], in order of k.
template <class T, int R, int C>
  requires(R >= 2 && R <= 4)
constexpr Vec<T, R> operator*(const Mat<T, R, C>& m, const Vec<T, C>& v) {
  Vec<T, R> r;
  for (int i = 0; i < R; ++i) {
    T sum = m.data[i * C] * v.data[0];
    for (int k = 1; k < C; ++k) sum = sum + m.data[i * C + k] * v.data[k];
    r.data[i] = sum;
  }
  return r;
}

// A point: v is extended to (x, y, z, 1) and the first three components of the product are returned,
// without a division by w.
template <class T>
constexpr Vec<T, 3> operator*(const Mat<T, 4, 4>& m, const Vec<T, 3>& v) {
  const Vec<T, 4> r = m * Vec<T, 4>{v.data[0], v.data[1], v.data[2], T(1)};
  return {r.data[0], r.data[1], r.data[2]};
}

template <class T, int R, int C>
constexpr Mat<T, R, C> operator*(const Mat<T, R, C>& m, Scalar<T> s) {
  Mat<T, R, C> r;
  for (int i = 0; i < R * C; ++i) r.data[i] = m.data[i] * s;
  return r;
}

template <class T, int R, int C>
constexpr Mat<T, R, C> operator+(const Mat<T, R, C>& a, const Mat<T, R, C>& b) {
  Mat<T, R, C> r;
  for (int i = 0; i < R * C; ++i) r.data[i] = a.data[i] + b.data[i];
  return r;
}

// >>transforms

// The identity with the translation in the last column (indices 3, 7 and 11).
constexpr Mat4 Translate(float x, float y, float z) {
  return {{1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1}};
}
constexpr Mat4 Translate(const Vec3f& v) { return Translate(v.data[0], v.data[1], v.data[2]); }

constexpr Mat4 Scale(float x, float y, float z) {
  return {{x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}};
}

// Rotation by angle (radians) about axis, counter-clockwise when the axis points at the viewer. The
// axis is used as passed: a non-unit axis scales the result.
Mat4 Rotate(float angle, const Vec3f& axis);

// The diagonal (m(0, 0), m(1, 1), m(2, 2)).
constexpr Vec3f Scaling(const Mat4& m) { return {m.data[0], m.data[5], m.data[10]}; }

// The translation column (m(0, 3), m(1, 3), m(2, 3)).
constexpr Vec3f Position(const Mat4& m) { return {m.data[3], m.data[7], m.data[11]}; }

// >>projections

// x from left to right and y from bottom to top onto -1 to 1, z from near to far onto the depth
// range 0 to 1; no axis is flipped. Degenerate ranges give IEEE infinities or NaN.
Mat4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

// An orthographic projection for a window of the given width / height: the shorter axis spans -1 to
// 1, the longer one proportionally more; depth 0 to 1 passes unchanged. A NaN aspect counts as wide.
Mat4 OrthoWindowAspect(float aspect);

// >>text

// Every element with four decimals, right-aligned to the widest element; each row one line that
// starts with two blanks, elements two blanks apart, ending in a line feed.
std::string matrixText(const double* elements, int rows, int cols);

template <class T, int R, int C>
std::string toString(const Mat<T, R, C>& m) {
  double e[R * C];
  for (int i = 0; i < R * C; ++i) e[i] = static_cast<double>(m.data[i]);
  return matrixText(e, R, C);
}

}  // namespace vondrel
