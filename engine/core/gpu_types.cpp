// The facts per DataType. Sizes, rows and slots follow from the element types themselves, so they
// cannot drift from what a DataList stores; the names and the formats are the two literal tables.
#include "core/gpu_types.hpp"

#include <array>
#include <utility>

#include "core/errors.hpp"

namespace vondrel {

namespace {

constexpr std::array<std::string_view, DATA_TYPE_COUNT> NAMES = {
    "Float32", "Float64", "Int8", "Int16", "Int32", "Int64", "UInt8", "UInt16", "UInt32", "UInt64",
    "Vec2I32", "Vec2I64", "Vec3I32", "Vec3I64", "Vec4I32", "Vec4I64",
    "Vec2U32", "Vec2U64", "Vec3U32", "Vec3U64", "Vec4U32", "Vec4U64",
    "Vec2F32", "Vec2F64", "Vec3F32", "Vec3F64", "Vec4F32", "Vec4F64",
    "Mat2F32", "Mat2F64", "Mat23F32", "Mat23F64", "Mat32F32", "Mat32F64", "Mat3F32", "Mat3F64",
    "Mat34F32", "Mat34F64", "Mat43F32", "Mat43F64", "Mat4F32", "Mat4F64",
    "TextureType",
};

// Every type but TextureType; a matrix has the format of one row.
constexpr std::array<VkFormat, DATA_TYPE_COUNT - 1> TYPEMAP = {
    VK_FORMAT_R32_SFLOAT, VK_FORMAT_R64_SFLOAT,
    VK_FORMAT_R8_SINT, VK_FORMAT_R16_SINT, VK_FORMAT_R32_SINT, VK_FORMAT_R64_SINT,
    VK_FORMAT_R8_UINT, VK_FORMAT_R16_UINT, VK_FORMAT_R32_UINT, VK_FORMAT_R64_UINT,
    VK_FORMAT_R32G32_SINT, VK_FORMAT_R64G64_SINT, VK_FORMAT_R32G32B32_SINT, VK_FORMAT_R64G64B64_SINT,
    VK_FORMAT_R32G32B32A32_SINT, VK_FORMAT_R64G64B64A64_SINT,
    VK_FORMAT_R32G32_UINT, VK_FORMAT_R64G64_UINT, VK_FORMAT_R32G32B32_UINT, VK_FORMAT_R64G64B64_UINT,
    VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R64G64B64A64_UINT,
    VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R64G64_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R64G64B64_SFLOAT,
    VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R64G64B64A64_SFLOAT,
    VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R64G64_SFLOAT,                  // Mat2
    VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R64G64B64_SFLOAT,            // Mat23
    VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R64G64_SFLOAT,                  // Mat32
    VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R64G64B64_SFLOAT,            // Mat3
    VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R64G64B64A64_SFLOAT,      // Mat34
    VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R64G64B64_SFLOAT,            // Mat43
    VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R64G64B64A64_SFLOAT,      // Mat4
};

// Layout of one element: its bytes, its rows and the components of a row and their width.
struct Shape {
  uint32_t size;
  uint32_t rows;
  uint32_t rowLength;
  uint32_t componentSize;
};

template <class T>
constexpr Shape shapeOf() {
  if constexpr (std::is_same_v<T, Texture>) {
    return {0, 1, 1, 0};  // a sampler slot, not vertex data
  } else if constexpr (IsMat<T>) {
    return {sizeof(T), T::rows, T::cols, sizeof(typename T::Element)};
  } else if constexpr (IsVec<T>) {
    return {sizeof(T), 1, T::size, sizeof(typename T::Component)};
  } else {
    return {sizeof(T), 1, 1, sizeof(T)};
  }
}

template <class... Ts>
constexpr std::array<Shape, sizeof...(Ts)> shapesOf(TypeList<Ts...>) {
  return {shapeOf<Ts>()...};
}

constexpr auto SHAPES = shapesOf(DataElements{});
static_assert(SHAPES.size() == DATA_TYPE_COUNT);

constexpr const Shape& shape(DataType type) { return SHAPES[static_cast<size_t>(type)]; }

}  // namespace

std::string_view toString(DataType type) { return NAMES[static_cast<size_t>(type)]; }

uint64_t Size(DataType type) { return shape(type).size; }

uint32_t NumberOfVertexInputAttributeDescriptors(DataType type) { return shape(type).rows; }

uint32_t NLocationSlots(DataType type) {
  // A location holds 16 bytes; a row of three or four doubles needs two.
  const Shape& s = shape(type);
  return s.componentSize == 8 && s.rowLength >= 3 ? 2 : 1;
}

VkFormat GetVkFormat(DataType type) {
  const auto i = static_cast<size_t>(type);
  if (i >= TYPEMAP.size()) RaiseKeyError(toString(type));
  return TYPEMAP[i];
}

std::string_view toString(MemoryPerformanceHint hint) {
  return hint == MemoryPerformanceHint::PreferFastWrite ? "PreferFastWrite" : "PreferFastRead";
}

uint64_t Size(const ShaderAttribute& attribute, bool perDescriptor) {
  if (perDescriptor) return Size(attribute.theType) / NumberOfVertexInputAttributeDescriptors(attribute.theType);
  if (attribute.arrayCount != 0) return attribute.arrayCount * Size(attribute.theType);
  return Size(attribute.theType);
}

uint64_t Size(std::span<const ShaderAttribute> attributes) {
  uint64_t sum = 0;
  for (const ShaderAttribute& a : attributes) sum += Size(a, false);
  return sum;
}

}  // namespace vondrel
