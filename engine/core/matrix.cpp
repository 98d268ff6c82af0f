// Text forms of matrices.
#include "core/matrix.hpp"

#include <vector>

#include "core/strformat.hpp"

namespace vondrel {

std::string matrixText(const double* elements, int rows, int cols) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(rows * cols));
  size_t width = 0;
  for (int i = 0; i < rows * cols; ++i) {
    texts.push_back(FormatFixed(elements[i], 4));
    if (texts.back().size() > width) width = texts.back().size();
  }
  std::string out;
  for (int r = 0; r < rows; ++r) {
    out += "  ";
    for (int c = 0; c < cols; ++c) {
      const std::string& t = texts[static_cast<size_t>(r * cols + c)];
      out.append(width - t.size(), ' ');
      out += t;
      out += c + 1 < cols ? "  " : "\n";
    }
  }
  return out;
}

}  // namespace vondrel
