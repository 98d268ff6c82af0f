// The matrix family: R rows by C columns over float32 or float64, stored row-major as one flat
// array (element (r, c) at r*C + c). Vectors are columns multiplied on the right.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

#include "core/vector.hpp"

namespace vondrel {

template <class T, int R, int C>
struct Mat {
  using Element = T;
  static constexpr int rows = R;
  static constexpr int cols = C;
  static constexpr int size = R * C;

  T data[R * C] = {};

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
