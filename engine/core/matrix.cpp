// Rotation, the orthographic projections and the text form of matrices.
#include "core/matrix.hpp"

#include <cmath>
#include <vector>

#include "core/strformat.hpp"

namespace vondrel {

// Rodrigues form with t = 1 - cos. For example, angle pi/2 about (0, 0, 1) gives s = 1 and c = 0,
// so column 0 becomes (0, 1, 0): the x axis maps onto y.
Mat4 Rotate(float angle, const Vec3f& axis) {
  const float x = axis.data[0], y = axis.data[1], z = axis.data[2];
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  const float t = 1 - c;
  return {{
      c + t * x * x, t * x * y - s * z, t * x * z + s * y, 0,  //
      t * x * y + s * z, c + t * y * y, t * y * z - s * x, 0,  //
      t * x * z - s * y, t * y * z + s * x, c + t * z * z, 0,  //
      0, 0, 0, 1,
  }};
}

Mat4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
  // Mat zero-initialises its data, so only the nonzero entries are set.
  Mat4 m;
  m.data[0] = 2 / (right - left);
  m.data[3] = -(right + left) / (right - left);
  m.data[5] = 2 / (top - bottom);
  m.data[7] = -(top + bottom) / (top - bottom);
  // Maps z to (z - zNear) / (zFar - zNear): zNear goes to 0 and zFar goes to 1.
  m.data[10] = 1 / (zFar - zNear);
  m.data[11] = -zNear / (zFar - zNear);
  m.data[15] = 1;
  return m;
}

Mat4 OrthoWindowAspect(float aspect) {
  if (aspect < 1) {
    // s is the extra half-span. For aspect 0.5, s = (2 - 1) * 2 * 0.5 = 1, so y spans -2 to 2
    // while x spans -1 to 1.
    const float s = (1 / aspect - 1) * 2 * 0.5f;
    return Ortho(-1, 1, -1 - s, 1 + s, 0, 1);
  }
  // For aspect 2, s = 1, so x spans -2 to 2.
  const float s = (aspect - 1) * 2 * 0.5f;
  return Ortho(-1 - s, 1 + s, -1, 1, 0, 1);
}

std::string matrixText(const double* elements, int rows, int cols) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(rows * cols));
  size_t width = 0;
  for (int i = 0; i < rows * cols; ++i) {
    texts.push_back(FormatFixed(elements[i], 4));
    // The longest text sets the common column width.
    if (texts.back().size() > width) width = texts.back().size();
  }
  std::string out;
  for (int r = 0; r < rows; ++r) {
    out += "  ";
    for (int c = 0; c < cols; ++c) {
      const std::string& t = texts[static_cast<size_t>(r * cols + c)];
      // Pads on the left, which right-aligns each element.
      out.append(width - t.size(), ' ');
      out += t;
      out += c + 1 < cols ? "  " : "\n";
    }
  }
  return out;
}

}  // namespace vondrel
