/*
 * Pins the per-type facts the renderer relies on for every DataType: name, byte size, vertex
 * format, attribute description count and location slots, checked row by row against the TYPES
 * table. It also covers the compile-time mapping between element types and tags, the byte size of
 * shader attributes alone, per description and summed over a list, and the defaults of
 * ShaderAttribute.
 */
#include "core/gpu_types.hpp"

#include <gtest/gtest.h>

#include "support/expect_error.hpp"

#include <vector>

#include "core/errors.hpp"

namespace vondrel {
namespace {

using test::ExpectError;

// Expected facts for one DataType; format is -1 where the type has no vertex format, and such rows
// skip the format check.
struct TypeRow {
  DataType type;
  const char* name;
  uint64_t bytes;
  int format;  // the number the Vulkan registry gives the format
  // Vertex input attribute descriptions the type takes: one for scalars, vectors and TextureType,
  // and for matrices the first number in the name, each carrying an equal share of the bytes.
  uint32_t descriptions;
  // Location slots: 2 in each row whose share per description exceeds 16 bytes, such as Vec3F64 at
  // 24 or Mat34F64 at 96 / 3 = 32, otherwise 1.
  uint32_t slots;
};

// The reference table, numbers as the registry has them; the engine's side uses the header's names.
constexpr TypeRow TYPES[] = {
    {DataType::Float32, "Float32", 4, 100, 1, 1},       {DataType::Float64, "Float64", 8, 112, 1, 1},
    {DataType::Int8, "Int8", 1, 14, 1, 1},              {DataType::Int16, "Int16", 2, 75, 1, 1},
    {DataType::Int32, "Int32", 4, 99, 1, 1},            {DataType::Int64, "Int64", 8, 111, 1, 1},
    {DataType::UInt8, "UInt8", 1, 13, 1, 1},            {DataType::UInt16, "UInt16", 2, 74, 1, 1},
    {DataType::UInt32, "UInt32", 4, 98, 1, 1},          {DataType::UInt64, "UInt64", 8, 110, 1, 1},
    {DataType::Vec2I32, "Vec2I32", 8, 102, 1, 1},       {DataType::Vec2I64, "Vec2I64", 16, 114, 1, 1},
    {DataType::Vec3I32, "Vec3I32", 12, 105, 1, 1},      {DataType::Vec3I64, "Vec3I64", 24, 117, 1, 2},
    {DataType::Vec4I32, "Vec4I32", 16, 108, 1, 1},      {DataType::Vec4I64, "Vec4I64", 32, 120, 1, 2},
    {DataType::Vec2U32, "Vec2U32", 8, 101, 1, 1},       {DataType::Vec2U64, "Vec2U64", 16, 113, 1, 1},
    {DataType::Vec3U32, "Vec3U32", 12, 104, 1, 1},      {DataType::Vec3U64, "Vec3U64", 24, 116, 1, 2},
    {DataType::Vec4U32, "Vec4U32", 16, 107, 1, 1},      {DataType::Vec4U64, "Vec4U64", 32, 119, 1, 2},
    {DataType::Vec2F32, "Vec2F32", 8, 103, 1, 1},       {DataType::Vec2F64, "Vec2F64", 16, 115, 1, 1},
    {DataType::Vec3F32, "Vec3F32", 12, 106, 1, 1},      {DataType::Vec3F64, "Vec3F64", 24, 118, 1, 2},
    {DataType::Vec4F32, "Vec4F32", 16, 109, 1, 1},      {DataType::Vec4F64, "Vec4F64", 32, 121, 1, 2},
    {DataType::Mat2F32, "Mat2F32", 16, 103, 2, 1},      {DataType::Mat2F64, "Mat2F64", 32, 115, 2, 1},
    {DataType::Mat23F32, "Mat23F32", 24, 106, 2, 1},    {DataType::Mat23F64, "Mat23F64", 48, 118, 2, 2},
    {DataType::Mat32F32, "Mat32F32", 24, 103, 3, 1},    {DataType::Mat32F64, "Mat32F64", 48, 115, 3, 1},
    {DataType::Mat3F32, "Mat3F32", 36, 106, 3, 1},      {DataType::Mat3F64, "Mat3F64", 72, 118, 3, 2},
    {DataType::Mat34F32, "Mat34F32", 48, 109, 3, 1},    {DataType::Mat34F64, "Mat34F64", 96, 121, 3, 2},
    {DataType::Mat43F32, "Mat43F32", 48, 106, 4, 1},    {DataType::Mat43F64, "Mat43F64", 96, 118, 4, 2},
    {DataType::Mat4F32, "Mat4F32", 64, 109, 4, 1},      {DataType::Mat4F64, "Mat4F64", 128, 121, 4, 2},
    {DataType::TextureType, "TextureType", 0, -1, 1, 1},
};

TEST(GpuTypes, TableOfEveryDataType) {
  // Row k must describe the tag with ordinal k, so the table needs one row per tag in declaration
  // order.
  ASSERT_EQ(std::size(TYPES), DATA_TYPE_COUNT);
  for (size_t k = 0; k < std::size(TYPES); ++k) {
    const TypeRow& row = TYPES[k];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(static_cast<size_t>(row.type), k);  // the ordinal is the stored byte
    EXPECT_EQ(toString(row.type), row.name);
    EXPECT_EQ(Size(row.type), row.bytes);
    EXPECT_EQ(NumberOfVertexInputAttributeDescriptors(row.type), row.descriptions);
    EXPECT_EQ(NLocationSlots(row.type), row.slots);
    // Matrix rows expect the format of their per-description vector, so Mat23F32 shares Vec3F32's;
    // TextureType's -1 is skipped because GetVkFormat throws for it.
    if (row.format >= 0) {
      EXPECT_EQ(static_cast<int>(GetVkFormat(row.type)), row.format);
    }
  }
}

TEST(GpuTypes, TextureTypeHasNoFormat) {
  ExpectError([&] { GetVkFormat(DataType::TextureType); }, "KeyError", "key not found: TextureType");
}

// GetDataType is constexpr, so a wrong mapping fails the build instead of the run; ElementType
// maps a tag back to its C++ type.
TEST(GpuTypes, ElementTypesResolveAtCompileTime) {
  static_assert(GetDataType<float>() == DataType::Float32);
  static_assert(GetDataType<uint16_t>() == DataType::UInt16);
  static_assert(GetDataType<Vec2f>() == DataType::Vec2F32);
  static_assert(GetDataType<Vec3f>() == DataType::Vec3F32);
  static_assert(GetDataType<Vec4f>() == DataType::Vec4F32);
  static_assert(GetDataType<Mat4>() == DataType::Mat4F32);
  static_assert(GetDataType<Mat23F64>() == DataType::Mat23F64);
  static_assert(GetDataType<Vec3U64>() == DataType::Vec3U64);
  static_assert(GetDataType<Texture>() == DataType::TextureType);
  static_assert(std::is_same_v<ElementType<DataType::Mat34F32>, Mat34>);
}

TEST(GpuTypes, AttributeSizes) {
  struct Case {
    DataType type;
    uint32_t arrayCount;
    bool perDescriptor;
    uint64_t size;
  };
  const Case cases[] = {
      {DataType::Mat4F32, 0, false, 64},   {DataType::Mat4F32, 0, true, 16},
      {DataType::Mat4F32, 3, false, 192},  {DataType::Mat4F32, 3, true, 16},  // arrayCount plays no part
      {DataType::Mat34F64, 0, true, 32},   {DataType::Mat43F64, 0, true, 24},
      {DataType::Mat23F32, 0, true, 12},   {DataType::Mat32F32, 0, true, 8},
      {DataType::Vec3F32, 0, true, 12},    {DataType::TextureType, 5, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(toString(c.type)) + " array " + std::to_string(c.arrayCount) +
                 (c.perDescriptor ? " per descriptor" : ""));
    ShaderAttribute a{.name = "a", .theType = c.type, .arrayCount = c.arrayCount};
    // Without perDescriptor the size is the type size times arrayCount, with 0 counting as 1
    // (Mat4F32 gives 64, then 3 × 64 = 192); with it the type size is split across its
    // descriptions, so Mat4F32 gives 64 / 4 = 16 and Mat32F32 gives 24 / 3 = 8.
    EXPECT_EQ(Size(a, c.perDescriptor), c.size);
  }

  const std::vector<ShaderAttribute> uniforms = {
      {.name = "m", .theType = DataType::Mat4F32},
      {.name = "textures", .theType = DataType::TextureType, .arrayCount = 8},
      {.name = "colors", .theType = DataType::Vec4F32, .arrayCount = 2},
  };
  // The list size sums each attribute's full size: 64 for the matrix, 0 for eight textures and 2 ×
  // 16 for the colours.
  EXPECT_EQ(Size(uniforms), 64u + 0 + 32);
  EXPECT_EQ(Size(std::vector<ShaderAttribute>{}), 0u);
  EXPECT_EQ(Size(std::vector<ShaderAttribute>{{.name = "s", .theType = DataType::TextureType, .arrayCount = 3}}), 0u);
}

TEST(GpuTypes, AttributeDefaultsAndHintText) {
  const ShaderAttribute a;
  EXPECT_EQ(a.theType, DataType::Float32);
  EXPECT_EQ(a.arrayCount, 0u);
  EXPECT_FALSE(a.perInstance);
  EXPECT_FALSE(a.flatInterpolation);
  EXPECT_EQ(a.memoryPerformanceHint, MemoryPerformanceHint::PreferFastRead);
  // MemoryPerformanceHint{1} must print as PreferFastWrite, tying that enumerator to the value 1.
  EXPECT_EQ(toString(MemoryPerformanceHint{1}), "PreferFastWrite");
  EXPECT_EQ(toString(MemoryPerformanceHint::PreferFastRead), "PreferFastRead");
}

}  // namespace
}  // namespace vondrel
