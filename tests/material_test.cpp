/*
 * Tests for material instances. InitMaterialData builds a MaterialData from a MaterialType, a name
 * and named DataLists, and asserts that each declared material attribute is present with its
 * declared type. The tests read the result through HasMatchingAttribute, the changed-names list
 * (MarkChanged, DirtyAttributes, ClearDirtyAttributes) and toString. They also test
 * AssertCanRender, which checks each shader input against the type's vertex or instance table.
 * Failed assertions are caught by ExpectAssertion and compared on their full message text, so any
 * change to a message breaks these tests.
 */
#include "material.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/expect_error.hpp"

namespace vondrel {
namespace {

using test::ExpectAssertion;

// The table order is name, vertex attributes, instance attributes, then material attributes. Every
// instance of COLORED must therefore be given a list named "color" of type Vec4F32.
const MaterialType COLORED = {"colored", {{"position", DataType::Vec3F32}}, {}, {{"color", DataType::Vec4F32}}};

// An empty name is replaced by the type-based text shown, and a non-empty name is kept as given.
// Either way the instance starts with no attributes and no changed names.
TEST(Material, EmptyMaterialTakesTheDefaultName) {
  const MaterialData m = InitMaterialData(EMPTY_MATERIAL, "");
  EXPECT_EQ(m->name, "material instance of 'empty material'");
  EXPECT_EQ(m->theType, EMPTY_MATERIAL);
  EXPECT_TRUE(m->attributes.empty());
  EXPECT_TRUE(m->dirtyAttributes.empty());
  EXPECT_EQ(InitMaterialData(EMPTY_MATERIAL, "given")->name, "given");
}

// The first case leaves the required "color" out; an unrelated "other" does not stand in for it.
// The second case gives "color" with Vec3 values, so the name check passes and the type comparison
// fails.
TEST(Material, DeclaredValuesMustBeGivenWithTheirType) {
  ExpectAssertion([] { InitMaterialData(COLORED, "", {{"other", InitDataList<float>({1.0f})}}); },
                  "material(81, 5) `attributes.contains(matName)` missing material attribute 'color' for Vec4F32");
  ExpectAssertion([] { InitMaterialData(COLORED, "", {{"color", InitDataList<Vec3f>({{1, 0, 0}})}}); },
                  "material(82, 5) `attributes[matName].theType == theType` ");
}

// The instance keeps the caller's DataList itself, not a copy of its values, so the setValue on
// color afterwards is seen through m. "glow" is not declared by COLORED but is kept anyway.
// HasMatchingAttribute needs both the name and the type to match.
TEST(Material, ValuesAreSharedAndExtrasKept) {
  DataList color = InitDataList<Vec4f>({{1, 0, 0, 1}});
  const MaterialData m = InitMaterialData(COLORED, "red", {{"color", color}, {"glow", InitDataList<float>({0.5f})}});
  setValue(color, 0, Vec4f{0, 1, 0, 1});  // the caller's list reaches the instance
  EXPECT_EQ(getValue<Vec4f>(m->attributes.at("color"), 0), (Vec4f{0, 1, 0, 1}));

  ShaderAttribute glow{.name = "glow", .theType = DataType::Float32};
  EXPECT_TRUE(HasMatchingAttribute(*m, glow));
  glow.theType = DataType::Float64;
  EXPECT_FALSE(HasMatchingAttribute(*m, glow));
  EXPECT_FALSE(HasMatchingAttribute(*m, ShaderAttribute{.name = "absent"}));
}

// When a name repeats in the pair list, the later pair replaces the earlier one. The wrong-typed
// Vec3 entry therefore never reaches the type check, and only one entry remains.
TEST(Material, PairFormLaterPairWins) {
  const std::vector<NamedDataList> pairs = {{"color", InitDataList<Vec3f>({{0, 0, 0}})},
                                            {"color", InitDataList<Vec4f>({{1, 1, 1, 1}})}};
  const MaterialData m = InitMaterialData(COLORED, "", pairs);
  EXPECT_EQ(m->attributes.size(), 1u);
  EXPECT_EQ(m->attributes.at("color").theType, DataType::Vec4F32);
}

// Equality compares the name and each table as a set of name/type pairs, so a and b are equal
// despite their swapped entry order. A changed name (c) or one entry with a changed type (d) makes
// the types unequal. toString of a type prints only its name.
TEST(Material, TypesCompareByNameAndTablesInAnyOrder) {
  const MaterialType a = {"t", {{"position", DataType::Vec3F32}, {"uv", DataType::Vec2F32}}, {}, {}};
  const MaterialType b = {"t", {{"uv", DataType::Vec2F32}, {"position", DataType::Vec3F32}}, {}, {}};
  MaterialType c = a;
  c.name = "u";
  MaterialType d = a;
  d.vertexAttributes.set("uv", DataType::Vec2F64);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == c);
  EXPECT_FALSE(a == d);
  EXPECT_EQ(toString(a), "t");
}

// setValue alone marks nothing, so the change is marked by hand. MarkChanged records a name once
// however often it is called, so two marks leave a one-entry list. Clearing an already empty list
// is allowed.
TEST(Material, ChangeListNamesEachValueOnce) {
  const MaterialData m = InitMaterialData(COLORED, "m", {{"color", InitDataList<Vec4f>({{1, 0, 0, 1}})}});
  ClearDirtyAttributes(*m);  // on an empty list: nothing happens
  EXPECT_TRUE(DirtyAttributes(*m).empty());
  setValue(m->attributes.at("color"), 0, Vec4f{0, 0, 1, 1});
  MarkChanged(m->dirtyAttributes, "color");
  MarkChanged(m->dirtyAttributes, "color");
  EXPECT_EQ(DirtyAttributes(*m), std::vector<std::string>{"color"});
  ClearDirtyAttributes(*m);
  EXPECT_TRUE(m->dirtyAttributes.empty());
}

// The text is the instance name, then each attribute as "name: value" in the order given, joined
// by ", " inside brackets. An instance without attributes prints "[]".
TEST(Material, TextListsTheValues) {
  const DataList color = InitDataList<Vec4f>({{1, 0, 0, 1}});
  const DataList glow = InitDataList<float>({0.5f});
  const MaterialData m = InitMaterialData(COLORED, "red", {{"color", color}, {"glow", glow}});
  EXPECT_EQ(toString(*m), "red: [color: " + toString(color) + ", glow: " + toString(glow) + "]");
  EXPECT_EQ(toString(*InitMaterialData(EMPTY_MATERIAL, "none")), "none: []");
}

// A shader configuration as the renderer has them: a name and the inputs.
struct Shader {
  // AssertCanRender puts this name into its failure messages, as 'shader' in the cases below.
  std::string name;
  // Each input is looked up in the instance table when perInstance is set and in the vertex table
  // otherwise.
  std::vector<ShaderAttribute> inputs;
};

// Per-instance inputs named "transform" and "materialIndex" are accepted without entries in the
// type. Every other input must appear in its table with the same type. The first case shows that
// "transform" without perInstance is looked up in the vertex table and fails there.
TEST(Material, AssertCanRenderChecksEveryInput) {
  const ShaderAttribute position{.name = "position", .theType = DataType::Vec3F32};
  const ShaderAttribute transform{.name = "transform", .theType = DataType::Mat4F32, .perInstance = true};
  const ShaderAttribute materialIndex{.name = "materialIndex", .theType = DataType::UInt16, .perInstance = true};
  const MaterialType bare = {"bare", {{"position", DataType::Vec3F32}}, {}, {}};

  // The renderer's own per-instance inputs need no entry in the type.
  AssertCanRender(Shader{"plain", {position, transform, materialIndex}}, bare);
  // Attributes the shader does not read are allowed.
  AssertCanRender(Shader{"none", {}}, COLORED);

  // Each row holds one failing input. It is paired with position, which passes against bare, so
  // the expected message comes from the second input alone.
  const struct {
    ShaderAttribute input;
    const char* message;
  } cases[] = {
      {{.name = "transform", .theType = DataType::Mat4F32},
       "material(63, 7) `materialType.vertexAttributes.contains(attr.name)` MaterialType 'bare' requires vertex "
       "attribute 'transform' in order to be renderable with the assigned shader 'shader'"},
      {{.name = "position", .theType = DataType::Vec4F32},
       "material(64, 7) `materialType.vertexAttributes[attr.name] == attr.theType` Vertex attribute 'position' of "
       "MaterialType 'bare' is of type Vec3F32 but assigned shader 'shader' declares type 'Vec4F32'"},
      {{.name = "glow", .theType = DataType::Float32, .perInstance = true},
       "material(60, 7) `materialType.instanceAttributes.contains(attr.name)` MaterialType 'bare' requires "
       "instance attribute 'glow' in order to be renderable with the assigned shader 'shader'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ExpectAssertion([&] { AssertCanRender(Shader{"shader", {position, c.input}}, bare); }, c.message);
  }

  // glowing declares glow as Float32 in its instance table, while the shader asks for Float64, so
  // the instance-type comparison fails.
  const MaterialType glowing = {"glowing", {}, {{"glow", DataType::Float32}}, {}};
  ExpectAssertion(
      [&] {
        AssertCanRender(Shader{"shader", {{.name = "glow", .theType = DataType::Float64, .perInstance = true}}},
                        glowing);
      },
      "material(61, 7) `materialType.instanceAttributes[attr.name] == attr.theType` Instance attribute 'glow' of "
      "MaterialType 'glowing' is of type Float32 but assigned shader 'shader' declares type 'Float64'");
}

}  // namespace
}  // namespace vondrel
