// The lower half of the model reader: the binary glTF 2.0 container (GLB) split into its JSON
// document and its one binary chunk, buffer views copied out of that chunk, and accessors turned
// into typed DataLists.
//
// Only files with exactly one buffer, held in the binary chunk, are read. Not read: external
// buffers, sparse accessors, strided buffer views (strided accessors are), the accessors'
// normalisation flag (integers stay integers). Matrices are copied in the file's element order.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dynamic_arrays.hpp"
#include "core/gpu_types.hpp"
#include "core/json.hpp"
#include "core/stream.hpp"
#include "resources/gltf_budget.hpp"

namespace vondrel {

inline constexpr uint32_t GLTF_MAGIC = 0x46546C67;  // "glTF"
inline constexpr uint32_t GLTF_VERSION = 2;
inline constexpr uint32_t JSON_CHUNK = 0x4E4F534A;    // "JSON"
inline constexpr uint32_t BINARY_CHUNK = 0x004E4942;  // "BIN\0"

struct glTFHeader {
  uint32_t magic = 0;
  uint32_t version = 0;
  uint32_t length = 0;  // the declared file length: read, never checked
};

// A loaded container; what is built from it keeps its own copies.
struct glTFData {
  Json structuredContent;                 // the JSON document, one object
  std::vector<uint8_t> binaryBufferData;  // the binary chunk
};

// glTF component type code -> DataType; other codes (5124, UNSIGNED_INT's signed twin, included)
// are refused.
inline constexpr std::array<std::pair<int64_t, DataType>, 6> ACCESSOR_TYPE_MAP = {{
    {5120, DataType::Int8},
    {5121, DataType::UInt8},
    {5122, DataType::Int16},
    {5123, DataType::UInt16},
    {5125, DataType::UInt32},
    {5126, DataType::Float32},
}};

// From a stream at the file's start to the document and the binary chunk; checks the header, the
// chunk types and the single buffer.
glTFData ReadglTFContainer(Stream& stream);

// The buffer view's bytes inside the binary chunk, starting extraOffset bytes after its "byteOffset";
// its range is checked in full.
std::span<const uint8_t> bufferViewBytes(const Json& bufferView, std::span<const uint8_t> binaryChunk,
                                         int64_t extraOffset);

// A copy of the buffer view's bytes (bufferViewBytes).
std::vector<uint8_t> getBufferViewData(const Json& bufferView, std::span<const uint8_t> binaryChunk,
                                       int64_t extraOffset);

// The accessor's element type; name only appears in the error message.
DataType getGPUType(const Json& accessor, std::string_view name);

// A new list of the accessor's element type with its "count" elements, read from the binary chunk;
// its bytes are charged to the budget once the ranges are checked, before the list is made.
DataList getAccessorData(const Json& document, const Json& accessor, std::span<const uint8_t> binaryChunk,
                         ModelBudget& budget);

}  // namespace vondrel
