// Text forms of vectors.
#include "core/vector.hpp"

#include "core/strformat.hpp"

namespace vondrel {

// Two blanks go between components, each written with five decimals, and n of 0 gives "()".
void appendVectorComponents(std::string& out, const double* components, int n) {
  out += '(';
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += "  ";
    out += FormatFixed(components[i], 5);
  }
  out += ')';
}

}  // namespace vondrel
