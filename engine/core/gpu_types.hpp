// The value types that can be handed to the GPU (DataType) with the facts the engine looks up for
// each: byte size, Vulkan vertex format, vertex-input descriptions and location slots; and the
// ShaderAttribute record with which every shader interface entry is declared.
//
// Constants and pure functions only. How descriptions become Vulkan structures is the shader
// module's job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include <vulkan/vulkan_core.h>

#include "core/imagetypes.hpp"
#include "core/matrix.hpp"
#include "core/vector.hpp"

namespace vondrel {

// The ordinal is the stored byte. Scalars, vectors (component count, I/U/F, bits), matrices (rows,
// columns, one digit when square; row-major), then TextureType for a Texture.
enum class DataType : uint8_t {
  Float32, Float64, Int8, Int16, Int32, Int64, UInt8, UInt16, UInt32, UInt64,
  Vec2I32, Vec2I64, Vec3I32, Vec3I64, Vec4I32, Vec4I64,
  Vec2U32, Vec2U64, Vec3U32, Vec3U64, Vec4U32, Vec4U64,
  Vec2F32, Vec2F64, Vec3F32, Vec3F64, Vec4F32, Vec4F64,
  Mat2F32, Mat2F64, Mat23F32, Mat23F64, Mat32F32, Mat32F64, Mat3F32, Mat3F64,
  Mat34F32, Mat34F64, Mat43F32, Mat43F64, Mat4F32, Mat4F64,
  TextureType,
};
inline constexpr size_t DATA_TYPE_COUNT = 43;

// >>element types

template <class... Ts>
struct TypeList {};

// The element type of each DataType, in ordinal order.
using DataElements = TypeList<
    float, double, int8_t, int16_t, int32_t, int64_t, uint8_t, uint16_t, uint32_t, uint64_t,
    Vec2I32, Vec2I64, Vec3I32, Vec3I64, Vec4I32, Vec4I64,
    Vec2U32, Vec2U64, Vec3U32, Vec3U64, Vec4U32, Vec4U64,
    Vec2f, Vec2F64, Vec3f, Vec3F64, Vec4f, Vec4F64,
    Mat2, Mat2F64, Mat23, Mat23F64, Mat32, Mat32F64, Mat3, Mat3F64,
    Mat34, Mat34F64, Mat43, Mat43F64, Mat4, Mat4F64,
    Texture>;

namespace detail {
template <class T, class List>
struct IndexOf;
template <class T, class... Ts>
struct IndexOf<T, TypeList<T, Ts...>> : std::integral_constant<size_t, 0> {};
template <class T, class U, class... Ts>
struct IndexOf<T, TypeList<U, Ts...>> : std::integral_constant<size_t, 1 + IndexOf<T, TypeList<Ts...>>::value> {};

template <size_t I, class List>
struct At;
template <class T, class... Ts>
struct At<0, TypeList<T, Ts...>> { using type = T; };
template <size_t I, class T, class... Ts>
struct At<I, TypeList<T, Ts...>> : At<I - 1, TypeList<Ts...>> {};
}  // namespace detail

// The DataType of an element type, resolved at compile time; a type without a row does not compile.
template <class T>
constexpr DataType GetDataType() {
  return static_cast<DataType>(detail::IndexOf<T, DataElements>::value);
}

// The element type of a DataType.
template <DataType D>
using ElementType = typename detail::At<static_cast<size_t>(D), DataElements>::type;

static_assert(GetDataType<Texture>() == DataType::TextureType && GetDataType<Mat4>() == DataType::Mat4F32);

// >>facts per type

std::string_view toString(DataType type);
uint64_t Size(DataType type);                                    // bytes of one value; 0 for TextureType
uint32_t NumberOfVertexInputAttributeDescriptors(DataType type);  // rows of a matrix, else 1
uint32_t NLocationSlots(DataType type);                           // per description: 2 for 64-bit rows of 3 or 4
// The format of one value (one row of a matrix). TextureType has none: "KeyError".
VkFormat GetVkFormat(DataType type);

// >>shader attributes

enum class MemoryPerformanceHint : uint8_t { PreferFastRead, PreferFastWrite };

std::string_view toString(MemoryPerformanceHint hint);

// One entry of a shader's interface (input, intermediate, output, uniform or sampler).
struct ShaderAttribute {
  std::string name;
  DataType theType = DataType::Float32;
  uint32_t arrayCount = 0;     // 0: a single value, not an array
  bool perInstance = false;    // input rate of its binding
  bool flatInterpolation = false;  // must agree with the precompiled shader's Flat decoration
  MemoryPerformanceHint memoryPerformanceHint = MemoryPerformanceHint::PreferFastRead;
};

// perDescriptor: the size of one vertex-input description (one matrix row), the offset step between
// rows. Otherwise arrayCount values, or one value when arrayCount is 0.
uint64_t Size(const ShaderAttribute& attribute, bool perDescriptor = false);
// The sum of the whole sizes, in list order: the size of a pipeline's block of uniforms.
uint64_t Size(std::span<const ShaderAttribute> attributes);

}  // namespace vondrel
