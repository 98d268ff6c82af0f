// The output bound of one model read. A glTF file may name one accessor, image, mesh or name from
// many places, and every node that names a mesh gets meshes of its own: without a bound, a small
// file could ask for gigabytes. So the reader charges, before it allocates, every vertex and index
// list, picture and name it keeps, and a fixed share for each object it makes; a read whose total
// would pass MAX_MODEL_BYTES is refused with "Exception". The total only grows: a list that is read
// and let go again still counts.
//
// The work of decoding pictures has a bound of its own: each decode charges the encoded bytes it is
// handed and the bytes its image data inflates to, and a read whose decodes would go through more
// than MAX_MODEL_DECODE_BYTES is refused with "Exception". Pictures are decoded once per source, but
// image entries over distinct ranges of the same bytes (trailing bytes after a PNG's end are
// ignored) each cost a decode.
#pragma once

#include <cstdint>
#include <string>

#include "core/errors.hpp"

namespace vondrel {

// Enough for a model with a 2048 x 2048 texture and half a million vertices. With the picture being
// decoded (image.hpp) and the document, a read stays well inside 256 MiB, and inside a second: taking
// fresh memory costs up to 10 ms a MiB on the machines measured.
inline constexpr uint64_t MAX_MODEL_BYTES = uint64_t{32} << 20;

// Every picture that fits MAX_MODEL_BYTES, decoded: image data inflates to at most twice its RGBA
// pixels (16-bit channels), and as much again for encoded bytes that compress nothing.
inline constexpr uint64_t MAX_MODEL_DECODE_BYTES = 3 * MAX_MODEL_BYTES;

// The share of each object a read makes, besides its lists and names, in bytes; measured with the
// tests' allocation meter, rounded up.
inline constexpr uint64_t TREE_NODE_SHARE_BYTES = 256;
inline constexpr uint64_t MESH_SHARE_BYTES = 1024;  // with one instance transform and an empty-material instance
inline constexpr uint64_t ATTRIBUTE_SHARE_BYTES = 256;  // one vertex attribute's table entry and list
inline constexpr uint64_t MATERIAL_SHARE_BYTES = 4096;  // a material instance with all nine glTF values

class ModelBudget {
 public:
  explicit ModelBudget(uint64_t limit = MAX_MODEL_BYTES, uint64_t decodeLimit = MAX_MODEL_DECODE_BYTES)
      : limit_(limit), decodeLimit_(decodeLimit) {}

  // Adds bytes to the total, or raises when the total would pass the limit.
  void charge(uint64_t bytes) {
    if (bytes > limit_ - used_)
      RaiseException("Cannot load a model whose meshes and images take more than " + std::to_string(limit_) +
                     " bytes");
    used_ += bytes;
  }

  // Adds bytes a picture's decode goes through, or raises when they would pass the decode limit.
  void chargeDecode(uint64_t bytes) {
    if (bytes > decodeLimit_ - decoded_)
      RaiseException("Cannot load a model whose images take more than " + std::to_string(decodeLimit_) +
                     " bytes to decode");
    decoded_ += bytes;
  }

  uint64_t used() const { return used_; }
  uint64_t decoded() const { return decoded_; }

 private:
  uint64_t limit_;
  uint64_t decodeLimit_;
  uint64_t used_ = 0;
  uint64_t decoded_ = 0;
};

}  // namespace vondrel
