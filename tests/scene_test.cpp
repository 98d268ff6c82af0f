/*
 * Checks the scene model through its free functions. Add appends meshes in call order, whether
 * given directly or through an object's mesh field, and refuses a loaded scene or a nil mesh with
 * exact assertion messages. AddShaderGlobal stores a new DataList under the name and appends the
 * name to the dirty list. SetShaderGlobal writes into the list already stored and marks the name
 * only when the value really changes. The tests also cover materials grouped by type in first-use
 * order, and scenes that hash by name while staying separate map keys.
 */
#include "scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "support/expect_error.hpp"

namespace vondrel {
namespace {

using test::ExpectAssertion;
using test::ExpectError;

// One point, two empty lists, Unit4 twice and the name "m": only the material differs between the
// meshes the tests build.
Mesh MeshWith(const MaterialData& material) {
  return NewMesh({{0, 0, 0}}, {}, {}, Unit4, {Unit4}, material, "m");
}

TEST(Scene, AddKeepsOrderAndSharesMeshes) {
  Scene scene = NewScene("menu");
  const Mesh a = MeshWith(InitMaterialData(EMPTY_MATERIAL));
  const Mesh b = MeshWith(InitMaterialData(EMPTY_MATERIAL));
  Add(*scene, a);
  Add(*scene, b);
  Add(*scene, a);
  // Duplicates are kept: the same mesh added twice appears twice, in the order of the calls.
  EXPECT_EQ(scene->meshes, (std::vector<Mesh>{a, b, a}));
}

// A game object holds its drawing in a field named mesh.
struct Wall {
  // The assertion for a nil mesh quotes `obj.mesh` and ends with the field's name, so this field
  // must be called mesh.
  Mesh mesh;
};

TEST(Scene, AddingToALoadedSceneOrANilMeshFails) {
  Scene scene = NewScene("menu");
  const Mesh mesh = MeshWith(InitMaterialData(EMPTY_MATERIAL));
  scene->loaded = true;
  ExpectAssertion([&] { Add(*scene, mesh); },
                  "scene(25, 3) `not scene.loaded` Scene menu has already been loaded, cannot add meshes");
  // The overload for objects asserts at its own position, (37, 3) against (25, 3), yet gives the
  // same message.
  ExpectAssertion([&] { Add(*scene, Wall{mesh}); },
                  "scene(37, 3) `not scene.loaded` Scene menu has already been loaded, cannot add meshes");
  ExpectAssertion([&] { AddShaderGlobal(*scene, "view", Unit4); },
                  "scene(47, 3) `not scene.loaded` Scene menu has already been loaded, cannot add shader values");
  // A refused call leaves both the mesh list and the shader globals as they were.
  EXPECT_TRUE(scene->meshes.empty());
  EXPECT_TRUE(scene->shaderGlobals.empty());

  // The loaded flag is read on each call, so clearing it makes Add work again.
  scene->loaded = false;  // unloaded: takes meshes again
  Add(*scene, mesh);
  Add(*scene, Wall{mesh});
  EXPECT_EQ(scene->meshes.size(), 2u);

  // The nil check runs on an unloaded scene, so only the nil assertion can fire here.
  ExpectAssertion([&] { Add(*scene, Mesh{}); }, "scene(26, 3) `not mesh.isNil` Cannot add a mesh that is 'nil'");
  ExpectAssertion([&] { Add(*scene, Wall{}); },
                  "scene(40, 7) `not obj.mesh.isNil` Cannot add a mesh that is 'nil': mesh");
}

TEST(Scene, AddShaderGlobalReplacesTheList) {
  Scene scene = NewScene("s");
  AddShaderGlobal(*scene, "aspect_ratio", 1.0f);
  // This copy keeps a handle to the first list, to show that adding again does not write into it.
  DataList old = scene->shaderGlobals.at("aspect_ratio");
  AddShaderGlobal(*scene, "aspect_ratio", 2.0f);
  setValue(old, 0, 5.0f);  // the old list no longer reaches the scene
  EXPECT_EQ(getValue<float>(scene->shaderGlobals.at("aspect_ratio"), 0), 2.0f);
  // Adding appends the name without looking.
  EXPECT_EQ(DirtyShaderGlobals(*scene), (std::vector<std::string>{"aspect_ratio", "aspect_ratio"}));

  // Two different matrices, so the check can see that the stored values keep their order.
  const std::vector<Mat4> views = {Unit4, Translate(1, 2, 3)};
  AddShaderGlobalArray(*scene, "views", views);
  EXPECT_EQ(scene->shaderGlobals.at("views").theType, DataType::Mat4F32);
  EXPECT_EQ(getValues<Mat4>(scene->shaderGlobals.at("views")), views);
  EXPECT_EQ(DirtyShaderGlobals(*scene), (std::vector<std::string>{"aspect_ratio", "aspect_ratio", "views"}));
}

TEST(Scene, SetShaderGlobalMarksOnlyRealChangesOnce) {
  Scene scene = NewScene("s");
  AddShaderGlobal(*scene, "aspect_ratio", 1.5f);
  ClearDirtyShaderGlobals(*scene);
  scene->loaded = true;  // setting is allowed on a loaded scene
  // This copy is taken before any set, so the later check shows that setting writes into this same
  // list.
  const DataList holder = scene->shaderGlobals.at("aspect_ratio");

  SetShaderGlobal(*scene, "aspect_ratio", 1.5f);
  EXPECT_TRUE(DirtyShaderGlobals(*scene).empty());
  SetShaderGlobal(*scene, "aspect_ratio", 2.0f);
  SetShaderGlobal(*scene, "aspect_ratio", 2.5f);
  // Two real changes in a row still list the name once.
  EXPECT_EQ(DirtyShaderGlobals(*scene), std::vector<std::string>{"aspect_ratio"});
  EXPECT_EQ(getValue<float>(holder, 0), 2.5f);  // the stored list keeps its identity

  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The loop runs twice: the second pass stores NaN over a stored NaN, and that still counts as a
  // change.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ClearDirtyShaderGlobals(*scene);
    SetShaderGlobal(*scene, "aspect_ratio", nan);  // NaN never equals the stored NaN
    EXPECT_EQ(DirtyShaderGlobals(*scene), std::vector<std::string>{"aspect_ratio"});
  }

  ClearDirtyShaderGlobals(*scene);
  const std::vector<float> longer = {2.5f, 1.0f};
  SetShaderGlobalArray(*scene, "aspect_ratio", longer);  // another count is a change
  EXPECT_EQ(DirtyShaderGlobals(*scene), std::vector<std::string>{"aspect_ratio"});
  EXPECT_EQ(getValues<float>(scene->shaderGlobals.at("aspect_ratio")), longer);
}

TEST(Scene, SetShaderGlobalOfUnknownNameOrOtherType) {
  Scene scene = NewScene("s");
  AddShaderGlobal(*scene, "view", Unit4);
  // An unknown name raises KeyError rather than adding the global, and a value of another type
  // raises FieldDefect naming the stored type.
  ExpectError([&] { SetShaderGlobal(*scene, "projection", Unit4); }, "KeyError", "key not found: projection");
  ExpectError([&] { SetShaderGlobal(*scene, "view", 1.0f); }, "FieldDefect",
              "field 'float32' is not accessible for type 'DataList' using 'theType = Mat4F32'");
}

TEST(Scene, MaterialsInFirstUseOrder) {
  const MaterialType other = {"other", {{"position", DataType::Vec3F32}}, {}, {}};
  const MaterialData a = InitMaterialData(EMPTY_MATERIAL, "A");
  const MaterialData b = InitMaterialData(EMPTY_MATERIAL, "B");
  const MaterialData c = InitMaterialData(other, "C");
  Scene scene = NewScene("s");
  EXPECT_FALSE(UsesMaterial(*scene, EMPTY_MATERIAL));
  // Material c is used first and a is used twice, so the expected lists below show grouping by
  // type, first-use order and duplicates collapsed.
  for (const MaterialData& m : {c, a, b, a}) Add(*scene, MeshWith(m));
  EXPECT_EQ(GetMaterials(*scene, EMPTY_MATERIAL), (std::vector<MaterialData>{a, b}));
  EXPECT_EQ(GetMaterials(*scene, other), std::vector<MaterialData>{c});
  // Types compare by content: an equal copy of the type finds the same materials.
  MaterialType copy = EMPTY_MATERIAL;
  EXPECT_TRUE(UsesMaterial(*scene, copy));
  // Changing only the name makes the type unequal, so it no longer finds the materials.
  copy.name = "else";
  EXPECT_FALSE(UsesMaterial(*scene, copy));
  EXPECT_TRUE(GetMaterials(*scene, copy).empty());
}

TEST(Scene, SameNameHashesAlikeButStaysAnotherKey) {
  const Scene a = NewScene("level");
  const Scene b = NewScene("level");
  // Equal names give equal hashes.
  EXPECT_EQ(hash(a), hash(b));
  std::unordered_map<Scene, int, SceneHash> table;
  table[a] = 1;
  table[b] = 2;
  // Two entries remain, so keys are not equal just because their names match; each scene still
  // finds its own value.
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.at(a), 1);
}

}  // namespace
}  // namespace vondrel
