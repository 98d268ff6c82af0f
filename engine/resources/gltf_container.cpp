// The glTF container, buffer views and accessors. Assertion messages name the module "mesh": this
// is the lower half of the model reader (resources/mesh).
//
// Every byte range taken from the binary chunk is checked in full: a view or accessor that starts
// inside the chunk but runs past its end raises the index error of its last byte.
#include "resources/gltf_container.hpp"

#include <cstring>
#include <limits>
#include <string>
#include <variant>

#include "core/errors.hpp"
#include "core/log.hpp"

namespace vondrel {

namespace {

constexpr std::string_view EXTERNAL_BUFFERS = "Currently no external buffers supported";
constexpr std::string_view STRIDE_WARNING =
    "Congratulations, you try to test a feature (loading buffer data with stride attributes) that we have no idea "
    "where it is used and how it can be tested (need a coresponding *.glb file).";

int64_t checkedAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) RaiseOverflow();
  return r;
}

int64_t checkedMul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) RaiseOverflow();
  return r;
}

// The index error unless the bytes [start, start + size) lie inside the chunk. The start is
// checked first, then the last byte.
void checkRange(int64_t start, int64_t size, std::span<const uint8_t> chunk) {
  const auto chunkSize = static_cast<int64_t>(chunk.size());
  if (chunkSize == 0) RaiseIndexEmpty();
  if (start < 0 || start >= chunkSize) RaiseIndexError(start, 0, chunkSize - 1);
  if (size > 0) {
    const int64_t last = checkedAdd(start, size - 1);
    if (last >= chunkSize) RaiseIndexError(last, 0, chunkSize - 1);
  }
}

void* firstElement(DataList& list) {
  return std::visit([](auto& seq) -> void* { return seq.data(); }, *list.values);
}

}  // namespace

// >>container

glTFData ReadglTFContainer(Stream& stream) {
  glTFHeader header;
  header.magic = stream.read<uint32_t>();
  header.version = stream.read<uint32_t>();
  header.length = stream.read<uint32_t>();
  Assert(header.magic == GLTF_MAGIC, {"mesh", 231, 3}, "header.magic == 0x46546C67");
  Assert(header.version == GLTF_VERSION, {"mesh", 232, 3}, "header.version == 2");

  glTFData data;
  const uint32_t jsonChunkLength = stream.read<uint32_t>();
  Assert(stream.read<uint32_t>() == JSON_CHUNK, {"mesh", 236, 3}, "stream.readUint32() == JSON_CHUNK");
  data.structuredContent = ParseJson(stream.readString(jsonChunkLength));

  const uint32_t binaryChunkLength = stream.read<uint32_t>();
  Assert(stream.read<uint32_t>() == BINARY_CHUNK, {"mesh", 240, 3}, "stream.readUint32() == BINARY_CHUNK");
  if (binaryChunkLength == 0) RaiseIndexEmpty();
  // Checked before the chunk is sized, so a forged length cannot ask for gigabytes.
  const size_t available = stream.remaining();
  Assert(available >= binaryChunkLength, {"mesh", 243, 3}, "bytesRead == binaryChunkLength",
         "the binary chunk is cut short");
  data.binaryBufferData.resize(binaryChunkLength);
  stream.readBytes(data.binaryBufferData.data(), binaryChunkLength);

  const Json buffers = data.structuredContent["buffers"];
  Assert(buffers.len() == 1, {"mesh", 246, 3}, "data.structuredContent[\"buffers\"].len == 1");
  Assert(!buffers[int64_t{0}].hasKey("uri"), {"mesh", 247, 3},
         "not data.structuredContent[\"buffers\"][0].hasKey(\"uri\")");
  const int64_t bufferLenDiff = int64_t{binaryChunkLength} - buffers[int64_t{0}]["byteLength"].getInt();
  Assert(0 <= bufferLenDiff && bufferLenDiff <= 3, {"mesh", 249, 3}, "0 <= bufferLenDiff and bufferLenDiff <= 3");
  return data;
}

// >>buffer views

std::span<const uint8_t> bufferViewBytes(const Json& bufferView, std::span<const uint8_t> binaryChunk,
                                         int64_t extraOffset) {
  Assert(bufferView["buffer"].getInt() == 0, {"mesh", 38, 3}, "bufferView[\"buffer\"].getInt == 0", EXTERNAL_BUFFERS);
  const int64_t length = bufferView["byteLength"].getInt();
  if (length < 0) RaiseRangeError(length, 0, std::numeric_limits<int64_t>::max());
  const int64_t start = checkedAdd(bufferView["byteOffset"].getInt(), extraOffset);
  if (length == 0) RaiseIndexEmpty();
  if (bufferView.hasKey("byteStride")) RaiseException("Unsupported feature: byteStride in buffer view");
  checkRange(start, length, binaryChunk);
  return binaryChunk.subspan(static_cast<size_t>(start), static_cast<size_t>(length));
}

std::vector<uint8_t> getBufferViewData(const Json& bufferView, std::span<const uint8_t> binaryChunk,
                                       int64_t extraOffset) {
  const std::span<const uint8_t> bytes = bufferViewBytes(bufferView, binaryChunk, extraOffset);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// >>accessors

DataType getGPUType(const Json& accessor, std::string_view name) {
  const int64_t code = accessor["componentType"].getInt();
  DataType component = DataType::Float32;
  bool known = false;
  for (const auto& [c, type] : ACCESSOR_TYPE_MAP) {
    if (c == code) {
      component = type;
      known = true;
    }
  }
  if (!known) RaiseKeyError(std::to_string(code));

  const std::string type = accessor["type"].getStr();
  const bool isFloat = component == DataType::Float32;
  const bool isUInt32 = component == DataType::UInt32;
  auto refuse = [&]() -> DataType {
    RaiseException("Unsupported data type for attribute '" + std::string(name) +
                   "': " + std::string(toString(component)) + " " + type);
  };
  if (type == "SCALAR") return component;
  if (type == "VEC2") return isFloat ? DataType::Vec2F32 : isUInt32 ? DataType::Vec2U32 : refuse();
  if (type == "VEC3") return isFloat ? DataType::Vec3F32 : isUInt32 ? DataType::Vec3U32 : refuse();
  if (type == "VEC4") return isFloat ? DataType::Vec4F32 : isUInt32 ? DataType::Vec4U32 : refuse();
  if (type == "MAT2") return isFloat ? DataType::Mat2F32 : refuse();
  if (type == "MAT3") return isFloat ? DataType::Mat3F32 : refuse();
  if (type == "MAT4") return isFloat ? DataType::Mat4F32 : refuse();
  return DataType::Float32;
}

DataList getAccessorData(const Json& document, const Json& accessor, std::span<const uint8_t> binaryChunk,
                         ModelBudget& budget) {
  const DataType elementType = getGPUType(accessor, "??");
  const int64_t count = accessor["count"].getInt();
  if (count < 0) RaiseRangeError(count, 0, std::numeric_limits<int64_t>::max());

  const Json view = document["bufferViews"][accessor["bufferView"].getInt()];
  Assert(view["buffer"].getInt() == 0, {"mesh", 71, 3}, "bufferView[\"buffer\"].getInt == 0", EXTERNAL_BUFFERS);
  if (accessor.hasKey("sparse")) RaiseException("Sparce accessors are currently not implemented");

  const int64_t accessorOffset = accessor.hasKey("byteOffset") ? accessor["byteOffset"].getInt() : 0;
  const int64_t start = checkedAdd(view["byteOffset"].getInt(), accessorOffset);
  const auto elementSize = static_cast<int64_t>(Size(elementType));

  // The ranges are checked before the list is sized, so a forged count cannot ask for gigabytes.
  const bool strided = view.hasKey("byteStride");
  const int64_t stride = strided ? view["byteStride"].getInt() : elementSize;
  if (strided) {
    LogWarn(STRIDE_WARNING);
    // Element by element, so the first element outside the chunk is the one reported. The walk
    // leaves the chunk after at most its size / stride steps; a stride of 0 reads one place.
    for (int64_t i = 0; i < count; ++i) {
      checkRange(checkedAdd(checkedMul(stride, i), start), elementSize, binaryChunk);
      if (stride == 0) break;
    }
  }
  // A stride below the element size (0 included) reads the same bytes again and again: the list
  // would still be count elements, so its size must be covered by the data like an unstrided one.
  const int64_t byteCount = checkedMul(count, elementSize);
  checkRange(start, byteCount, binaryChunk);
  budget.charge(static_cast<uint64_t>(byteCount));
  DataList list = InitDataList(elementType, count);
  auto* out = static_cast<uint8_t*>(firstElement(list));
  if (!strided) {
    if (byteCount > 0) std::memcpy(out, binaryChunk.data() + start, static_cast<size_t>(byteCount));
    return list;
  }
  for (int64_t i = 0; i < count; ++i)
    std::memcpy(out + i * elementSize, binaryChunk.data() + stride * i + start, static_cast<size_t>(elementSize));
  return list;
}

}  // namespace vondrel
