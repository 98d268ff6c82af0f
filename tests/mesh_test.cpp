/*
 * Tests for meshes made by NewMesh: the choice of index width, default names from the shared
 * instanceCounter, argument checks, and the vertex and instance attribute tables. They also cover
 * the changed-names list that write functions fill. UpdateInstanceTransforms composes the mesh
 * transform with each active instance transform and writes only when a result differs from
 * transformCache, marking the attribute when it writes. ActiveInstanceCount and the size functions
 * give how many bytes a draw or upload reads. Index data is kept in one of three widths behind
 * accessors that fail for the other kinds.
 */
#include "mesh.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/expect_error.hpp"

namespace vondrel {
namespace {

using test::ExpectAssertion;
using test::ExpectError;

// Each call makes a fresh instance of the empty material named "plain". The toString messages
// below print it as "plain: []".
MaterialData Plain() { return InitMaterialData(EMPTY_MATERIAL, "plain"); }

// These three corner positions are the vertex data of most meshes in this file.
const std::vector<Vec3f> TRIANGLE = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// A named triangle mesh with one instance: Small indices, positions and colours.
Mesh Triangle(const std::string& name = "m") {
  // autoResize is set, so three vertices give Small indices.
  return NewMesh(TRIANGLE, {{0, 1, 2}}, std::vector<Vec4f>(3, Vec4f{1, 1, 1, 1}), {}, Unit4, {Unit4}, Plain(), true,
                 name);
}

// With autoResize set, NewMesh uses Small while the vertex count is at most 65534 and Big from
// 65535 on. Without autoResize it uses Big. Without triangles the type is None either way, and no
// indices are kept.
TEST(Mesh, IndexTypeChoice) {
  const struct {
    const char* name;
    size_t vertices;
    bool withTriangles;
    bool autoResize;
    MeshIndexType expected;
  } cases[] = {
      {"largest Small", 65534, true, true, MeshIndexType::Small},
      {"one more is Big", 65535, true, true, MeshIndexType::Big},
      {"without auto-resize always Big", 3, true, false, MeshIndexType::Big},
      {"no triangles", 3, false, true, MeshIndexType::None},
      {"no triangles, no auto-resize", 3, false, false, MeshIndexType::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SmallTriangle> triangles;
    if (c.withTriangles) triangles = {{0, 1, 2}};
    const Mesh m = NewMesh(std::vector<Vec3f>(c.vertices), triangles, {}, {}, Unit4, {Unit4}, Plain(), c.autoResize, "m");
    EXPECT_EQ(m->indexType, c.expected);
    EXPECT_EQ(IndicesCount(*m), c.withTriangles ? 3 : 0);
  }
  // Big keeps the indices, widened.
  const Mesh big = NewMesh(TRIANGLE, {{2, 1, 0}}, {}, {}, Unit4, {Unit4}, Plain(), false, "big");
  // Big stores the same index values at a wider size: 3 indices × 4 bytes = 12.
  EXPECT_EQ(big->bigIndices(), (std::vector<BigTriangle>{{2, 1, 0}}));
  EXPECT_EQ(IndexSize(*big), 12u);
}

TEST(Mesh, NewMeshBuildsWhatItWasGiven) {
  const std::vector<Mat4> instances = {Unit4, Translate(1, 0, 0)};
  // This form has no triangle argument, so the index type is None. An attribute is made only for a
  // non-empty list, so the uvs give "uv" and the empty colour list gives none.
  const Mesh m = NewMesh(TRIANGLE, {}, {{0, 0}, {1, 0}, {0, 1}}, Translate(0, 0, 1), instances, Plain(), "tri");
  EXPECT_EQ(m->name, "tri");
  EXPECT_EQ(m->vertexCount, 3);
  EXPECT_EQ(m->indexType, MeshIndexType::None);
  EXPECT_EQ(VertexAttributes(*m), (std::vector<std::string>{"position", "uv"}));
  EXPECT_TRUE(InstanceAttributes(*m).empty());
  EXPECT_EQ(GetAttribute<Vec3f>(*m, "position"), TRIANGLE);
  EXPECT_EQ(m->transform, Translate(0, 0, 1));
  EXPECT_EQ(m->instanceTransforms, instances);
  EXPECT_TRUE(m->applyMeshTransformToInstances);
  EXPECT_TRUE(m->visible);
  EXPECT_TRUE(m->dirtyAttributes.empty());
  EXPECT_TRUE(m->transformCache.empty());
  EXPECT_EQ(m->material->name, "plain");

  // With both colours and uvs empty, only "position" exists.
  const Mesh bare = NewMesh(TRIANGLE, {}, {}, Unit4, {Unit4}, Plain(), "bare");
  EXPECT_EQ(Attributes(*bare), std::vector<std::string>{"position"});
}

// An empty name becomes "mesh-" plus the counter, and the counter goes up by one. A given name
// leaves the counter alone, so three meshes end with the counter at 2.
TEST(Mesh, DefaultNamesCountUp) {
  instanceCounter = 0;
  EXPECT_EQ(NewMesh(TRIANGLE, {}, {}, Unit4, {Unit4}, Plain(), "")->name, "mesh-0");
  EXPECT_EQ(NewMesh(TRIANGLE, {}, {}, Unit4, {Unit4}, Plain(), "")->name, "mesh-1");
  NewMesh(TRIANGLE, {}, {}, Unit4, {Unit4}, Plain(), "named");
  EXPECT_EQ(instanceCounter, 2);
}

// Colour and uv lists must be empty or hold one value per position. Both checks run before the
// counter moves.
TEST(Mesh, NewMeshChecksCountsAndCorners) {
  instanceCounter = 7;
  ExpectAssertion([] { NewMesh(TRIANGLE, {{1, 1, 1, 1}}, {}, Unit4, {Unit4}, Plain(), ""); },
                  "mesh(146, 3) `colors.len == 0 or colors.len == positions.len` ");
  ExpectAssertion([] { NewMesh(TRIANGLE, {}, {{0, 0}}, Unit4, {Unit4}, Plain(), ""); },
                  "mesh(147, 3) `uvs.len == 0 or uvs.len == positions.len` ");
  EXPECT_EQ(instanceCounter, 7);  // failed before any mesh was made

  // Each corner must be below vertexCount, so index 3 fails on a three-vertex mesh. Each row puts
  // the bad index in a different corner, and the message names that corner's own check.
  const struct {
    SmallTriangle triangle;
    const char* message;
  } cases[] = {
      {{3, 0, 1}, "mesh(176, 5) `int(i[0]) < result[].vertexCount` "},
      {{0, 3, 1}, "mesh(177, 5) `int(i[1]) < result[].vertexCount` "},
      {{0, 1, 3}, "mesh(178, 5) `int(i[2]) < result[].vertexCount` "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ExpectAssertion([&] { NewMesh(TRIANGLE, {{0, 1, 2}, c.triangle}, {}, {}, Unit4, {Unit4}, Plain(), true, "m"); },
                    c.message);
  }
}

TEST(Mesh, MaterialSetterChecksTheType) {
  // The positional order is name, vertex table, instance table, material table. "transform" and
  // "materialIndex" here are instance entries that SetMaterial does not require the mesh to have.
  const MaterialType renderer = {"instanced", {{"position", DataType::Vec3F32}},
                                 {{"transform", DataType::Mat4F32}, {"materialIndex", DataType::UInt16}}, {}};
  const Mesh m = Triangle();
  SetMaterial(*m, InitMaterialData(renderer, "ok"));  // the renderer's own attributes are not required
  EXPECT_EQ(m->material->name, "ok");

  InitInstanceAttribute(*m, "scale", std::vector<float>{1.0f});
  // The rows fail, in order, on: a missing instance attribute, an instance attribute of another
  // type, a missing vertex attribute, and a vertex attribute of another type. SetMaterial runs its
  // checks before it replaces the material, so "ok" stays after each failure.
  const struct {
    MaterialType type;
    const char* message;
  } cases[] = {
      {{"glowing", {}, {{"glow", DataType::Float32}}, {}},
       "mesh(58, 7) `false` Mesh 'm' is missing required instance attribute 'glow: Float32' for glowing"},
      {{"scaled", {}, {{"scale", DataType::Vec2F32}}, {}},
       "mesh(56, 7) `mesh.instanceData[name].theType == theType` scaled expected instance attribute 'scale' to be "
       "'Vec2F32' but it is Float32"},
      {{"textured", {{"uv", DataType::Vec2F32}}, {}, {}},
       "mesh(51, 7) `false` Mesh 'm' is missing required vertex attribute 'uv: Vec2F32' for textured"},
      {{"flat", {{"color", DataType::Vec3F32}}, {}, {}},
       "mesh(49, 7) `mesh.vertexData[name].theType == theType` flat expected vertex attribute 'color' to be "
       "'Vec3F32' but it is Vec4F32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ExpectAssertion([&] { SetMaterial(*m, InitMaterialData(c.type, "x")); }, c.message);
    EXPECT_EQ(m->material->name, "ok");  // unchanged by a failed check
  }
}

TEST(Mesh, CreatingAnAttributeTwiceFails) {
  // Every creation form asserts the same condition: the name must be free in both tables.
  const char* condition = "`not mesh.vertexData.contains(attribute) and\n    not mesh.instanceData.contains(attribute)` ";
  const Mesh m = Triangle();
  InitInstanceAttribute(*m, "scale", 1.0f);
  // "position" is a vertex attribute and "scale" an instance attribute; each blocks creation
  // through both vertex and instance calls.
  for (const char* name : {"position", "scale"}) {  // taken in either table
    SCOPED_TRACE(name);
    ExpectAssertion([&] { InitVertexAttribute(*m, name, std::vector<float>{1, 2, 3}); },
                    std::string("mesh(101, 3) ") + condition);
    ExpectAssertion([&] { InitVertexAttribute(*m, name, 1.0f); }, std::string("mesh(101, 3) ") + condition);
    ExpectAssertion([&] { InitVertexAttribute(*m, name, DataType::Float32); }, std::string("mesh(110, 3) ") + condition);
    ExpectAssertion([&] { InitVertexAttribute(*m, name, InitDataList<float>({1, 2, 3})); },
                    std::string("mesh(114, 3) ") + condition);
    ExpectAssertion([&] { InitInstanceAttribute(*m, name, 1.0f); }, std::string("mesh(119, 3) ") + condition);
  }
}

TEST(Mesh, AttributeCreationForms) {
  const Mesh m = Triangle();
  // The instance count follows the number of instance transforms, now 2.
  m->instanceTransforms = {Unit4, Unit4};
  // A single value is repeated once per vertex (three times here) or once per instance. A DataType
  // gives zeroed values. A DataList is stored as the caller's own list.
  InitVertexAttribute(*m, "shade", 0.5f);
  InitVertexAttribute(*m, "zeros", DataType::Vec2F32);
  DataList shared = InitDataList<float>({1, 2, 3});
  InitVertexAttribute(*m, "shared", shared);
  InitInstanceAttribute(*m, "materialIndex", uint16_t{4});
  InitInstanceAttribute(*m, "few", std::vector<float>{9});  // exactly the given values

  EXPECT_EQ(GetAttribute<float>(*m, "shade"), (std::vector<float>{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(GetAttribute<Vec2f>(*m, "zeros"), std::vector<Vec2f>(3));
  setValue(shared, 0, 7.0f);  // the caller's list and the attribute share their values
  EXPECT_EQ(GetAttribute<float>(*m, "shared", 0), 7.0f);
  EXPECT_EQ(GetAttribute<uint16_t>(*m, "materialIndex"), (std::vector<uint16_t>{4, 4}));
  EXPECT_EQ(GetAttribute<float>(*m, "few"), std::vector<float>{9});
  // Names are listed in creation order, with all vertex attributes before all instance attributes.
  EXPECT_EQ(InstanceAttributes(*m), (std::vector<std::string>{"materialIndex", "few"}));
  EXPECT_EQ(Attributes(*m), (std::vector<std::string>{"position", "color", "shade", "zeros", "shared",
                                                      "materialIndex", "few"}));
  EXPECT_TRUE(m->dirtyAttributes.empty());  // creation marks nothing
}

// UpdateAttributeData adds a name to the changed list at most once between clears. Transform adds
// it on every call, so two calls list "position" twice. Tracing corner 1, (5,5,5) becomes (6,5,5)
// after the translation and (12,10,10) after the scale.
TEST(Mesh, DataWritesMarkTheAttributeOnceTransformsEveryTime) {
  const Mesh m = Triangle();
  UpdateAttributeData(*m, "position", TRIANGLE);  // unchanged values still mark
  UpdateAttributeData(*m, "position", 1, Vec3f{5, 5, 5});
  UpdateAttributeData(*m, "color", 0, Vec4f{0, 0, 0, 1});
  EXPECT_EQ(DirtyAttributes(*m), (std::vector<std::string>{"position", "color"}));
  EXPECT_EQ(GetAttribute<Vec3f>(*m, "position", 1), (Vec3f{5, 5, 5}));

  ClearDirtyAttributes(*m);
  Transform(*m, "position", Translate(1, 0, 0));
  Transform(*m, "position", Scale(2, 2, 2));
  EXPECT_EQ(DirtyAttributes(*m), (std::vector<std::string>{"position", "position"}));
  EXPECT_EQ(GetAttribute<Vec3f>(*m, "position"), (std::vector<Vec3f>{{2, 0, 0}, {12, 10, 10}, {2, 2, 0}}));

  // Writing through the shared sequence changes the attribute without marking it.
  ClearDirtyAttributes(*m);
  // GetAttribute returns the stored sequence itself, so this assignment changes the mesh without
  // marking anything.
  GetAttribute<Vec3f>(*m, "position")[0] = {9, 9, 9};
  EXPECT_EQ(GetAttribute<Vec3f>(*m, "position", 0), (Vec3f{9, 9, 9}));
  EXPECT_TRUE(DirtyAttributes(*m).empty());
  UpdateAttributeData(*m, "position", GetAttribute<Vec3f>(*m, "position"));  // handed back: marked
  EXPECT_EQ(GetAttribute<Vec3f>(*m, "position", 0), (Vec3f{9, 9, 9}));
  EXPECT_EQ(DirtyAttributes(*m), std::vector<std::string>{"position"});
}

// An indexed write must be below the attribute's length. A whole-list write needs vertexCount
// values for a vertex attribute or InstanceCount values for an instance attribute. A value of
// another type fails on the DataList field access. No failed write marks the attribute.
TEST(Mesh, WriteChecks) {
  const Mesh m = Triangle();
  InitInstanceAttribute(*m, "scale", 1.0f);
  ExpectAssertion([&] { UpdateAttributeData(*m, "position", 3, Vec3f{}); },
                  "mesh(314, 5) `i < mesh.vertexData[attribute].len` ");
  ExpectAssertion([&] { UpdateAttributeData(*m, "scale", 1, 2.0f); },
                  "mesh(317, 5) `i < mesh.instanceData[attribute].len` ");
  ExpectAssertion([&] { UpdateAttributeData(*m, "position", std::vector<Vec3f>(2)); },
                  "mesh(302, 5) `data.len == mesh.vertexCount` ");
  ExpectAssertion([&] { UpdateAttributeData(*m, "scale", std::vector<float>{1, 2}); },
                  "mesh(305, 5) `data.len == mesh.InstanceCount` ");
  ExpectError([&] { UpdateAttributeData(*m, "position", 0, Vec2f{}); }, "FieldDefect",
              "field 'vec2f32' is not accessible for type 'DataList' using 'theType = Vec3F32'");
  EXPECT_TRUE(m->dirtyAttributes.empty());
}

// Every accessor that needs the attribute raises an exception naming the mesh by its toString
// text.
TEST(Mesh, UndefinedAttributeNamesTheMesh) {
  const Mesh m = Triangle();
  const std::string message =
      "Attribute glow is not defined for mesh Mesh('m', vertexCount: 3, indexCount: 3, instanceCount: 1, "
      "vertexData: [\"position\", \"color\"], instanceData: [], indexType: Small, material: plain: [])";
  EXPECT_EQ(toString(m), message.substr(message.find("Mesh(")));
  ExpectError([&] { UpdateAttributeData(*m, "glow", std::vector<float>{}); }, "Exception", message);
  ExpectError([&] { UpdateAttributeData(*m, "glow", 0, 1.0f); }, "Exception", message);
  ExpectError([&] { GetAttribute<float>(*m, "glow"); }, "Exception", message);
  ExpectError([&] { GetAttribute<float>(*m, "glow", 0); }, "Exception", message);
  ExpectError([&] { RenameAttribute(*m, "glow", "shine"); }, "Exception", message);
  ExpectError([&] { Transform(*m, "glow", Unit4); }, "Exception", message);
  ExpectError([&] { GetPointer(*m, "glow"); }, "Exception", message);
  // AttributeSize returns 0 for a missing name instead of raising. For position it is 3 values ×
  // 12 bytes = 36, and GetPointer points at the first stored value.
  EXPECT_EQ(AttributeSize(*m, "glow"), 0u);
  EXPECT_EQ(AttributeSize(*m, "position"), 36u);
  EXPECT_EQ(GetPointer(*m, "position"), GetAttribute<Vec3f>(*m, "position").data());

  const Mesh none = NewMesh(TRIANGLE, {}, {}, Unit4, {}, Plain(), "n");
  none->material = nullptr;
  // Without indices the text leaves out indexCount, and a missing material prints as nil.
  EXPECT_EQ(toString(none), "Mesh('n', vertexCount: 3, instanceCount: 0, vertexData: [\"position\"], instanceData: [], "
                            "indexType: None, material: nil)");
}

// A rename stays within the attribute's own table, and it marks nothing.
TEST(Mesh, RenameMovesWithinItsTable) {
  const Mesh m = Triangle();
  InitInstanceAttribute(*m, "scale", 3.0f);
  RenameAttribute(*m, "scale", "size");
  EXPECT_EQ(InstanceAttributes(*m), std::vector<std::string>{"size"});
  EXPECT_EQ(GetAttribute<float>(*m, "size"), std::vector<float>{3.0f});
  // The renamed position list overwrites the existing Vec4 colour, leaving one vertex attribute
  // named "color" that holds positions.
  RenameAttribute(*m, "position", "color");  // replaces the attribute of the new name
  EXPECT_EQ(VertexAttributes(*m), std::vector<std::string>{"color"});
  EXPECT_EQ(GetAttribute<Vec3f>(*m, "color"), TRIANGLE);
  EXPECT_TRUE(m->dirtyAttributes.empty());
}

// Each written value is the mesh transform × the instance transform. The attribute is marked only
// when a computed value differs from the cache, so the second call with the same inputs marks
// nothing, and a changed mesh transform marks again.
TEST(Mesh, InstanceTransformsAreWrittenOnlyWhenTheyChange) {
  const Mesh m = Triangle();
  InitInstanceAttribute(*m, "transform", Unit4);
  m->transform = Translate(1, 0, 0);
  m->instanceTransforms = {Scale(2, 2, 2)};

  UpdateInstanceTransforms(*m, "transform");
  EXPECT_EQ(DirtyAttributes(*m), std::vector<std::string>{"transform"});
  EXPECT_EQ(GetAttribute<Mat4>(*m, "transform"), std::vector<Mat4>{Translate(1, 0, 0) * Scale(2, 2, 2)});
  ClearDirtyAttributes(*m);
  UpdateInstanceTransforms(*m, "transform");
  EXPECT_TRUE(DirtyAttributes(*m).empty());

  m->transform = Translate(2, 0, 0);
  UpdateInstanceTransforms(*m, "transform");
  EXPECT_EQ(DirtyAttributes(*m), std::vector<std::string>{"transform"});

  ClearDirtyAttributes(*m);
  // With the flag off, each value is the instance transform alone.
  m->applyMeshTransformToInstances = false;
  UpdateInstanceTransforms(*m, "transform");  // now the bare instance transforms
  EXPECT_EQ(GetAttribute<Mat4>(*m, "transform"), std::vector<Mat4>{Scale(2, 2, 2)});
  ClearDirtyAttributes(*m);
  m->transform = Translate(3, 0, 0);  // ignored with the flag off
  UpdateInstanceTransforms(*m, "transform");
  EXPECT_TRUE(DirtyAttributes(*m).empty());

  // NaN compares unequal even to itself, so the cache can never match and every call writes and
  // marks.
  Mat4 nan = Unit4;
  nan.data[0] = std::numeric_limits<float>::quiet_NaN();
  m->instanceTransforms = {nan};
  for (int i = 0; i < 2; ++i) {  // NaN never equals the cache
    ClearDirtyAttributes(*m);
    UpdateInstanceTransforms(*m, "transform");
    EXPECT_EQ(DirtyAttributes(*m), std::vector<std::string>{"transform"});
  }
}

// Particles move every frame: only their active instances are worked out, the rest once active again.
TEST(Mesh, OnlyActiveInstanceTransformsAreWorkedOut) {
  const Mesh m = Triangle();
  InitInstanceAttribute(*m, "transform", Unit4);
  m->transform = Translate(1, 0, 0);
  m->instanceTransforms = {Scale(2, 2, 2), Scale(3, 3, 3), Scale(4, 4, 4)};
  m->activeInstances = 1;
  UpdateInstanceTransforms(*m, "transform");
  std::vector<Mat4> written = GetAttribute<Mat4>(*m, "transform");
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0], Translate(1, 0, 0) * Scale(2, 2, 2));

  ClearDirtyAttributes(*m);
  // Instance 2 is outside the active range, so its change is not compared and nothing is marked.
  m->instanceTransforms[2] = Scale(5, 5, 5);  // inactive: nothing to write
  UpdateInstanceTransforms(*m, "transform");
  EXPECT_TRUE(DirtyAttributes(*m).empty());

  // ALL_INSTANCES brings every instance back into the update, so the change to instance 2 is
  // written and the attribute is marked.
  m->activeInstances = ALL_INSTANCES;
  UpdateInstanceTransforms(*m, "transform");
  EXPECT_EQ(DirtyAttributes(*m), std::vector<std::string>{"transform"});
  written = GetAttribute<Mat4>(*m, "transform");
  EXPECT_EQ(written[1], Translate(1, 0, 0) * Scale(3, 3, 3));
  EXPECT_EQ(written[2], Translate(1, 0, 0) * Scale(5, 5, 5));
}

TEST(Mesh, NoInstancesNothingToWrite) {
  // The instance list is empty, so the instance count is 0.
  const Mesh m = NewMesh(TRIANGLE, {}, {}, Unit4, {}, Plain(), "m");
  UpdateInstanceTransforms(*m, "transform");  // no such attribute, but nothing is written
  EXPECT_TRUE(DirtyAttributes(*m).empty());
}

// An instance added after the renderer sized the mesh's slot makes the attribute larger than the
// slot; the size for the set-up instance count is what the upload may write.
TEST(Mesh, GrownInstanceAttributeOutgrowsItsSetupSize) {
  // AttributeSize with a count gives the bytes for that many values: one Mat4 is 64 bytes.
  const Mesh m = Triangle();
  InitInstanceAttribute(*m, "transform", Unit4);
  const int64_t setupCount = InstanceCount(*m);
  const uint64_t slot = AttributeSize(*m, "transform", setupCount);
  EXPECT_EQ(slot, 64u);
  EXPECT_EQ(AttributeSize(*m, "transform"), slot);

  // The second instance makes the update write two values, so the full size becomes 128 bytes. The
  // size for the set-up count stays 64.
  m->instanceTransforms.push_back(Translate(1, 0, 0));
  UpdateInstanceTransforms(*m, "transform");
  EXPECT_EQ(AttributeSize(*m, "transform"), 128u);
  EXPECT_EQ(AttributeSize(*m, "transform", setupCount), slot);
  // A missing name gives 0, and a vertex attribute sized for vertexCount values equals its full
  // size.
  EXPECT_EQ(AttributeSize(*m, "absent", setupCount), 0u);
  EXPECT_EQ(AttributeSize(*m, "position", m->vertexCount), AttributeSize(*m, "position"));
}

// A draw reads the first activeInstances instances (all by default), within 0 .. the instance count:
// that many values of an instance attribute, and every value of a vertex attribute.
TEST(Mesh, ActiveInstancesAndTheBytesADrawReads) {
  const Mesh m = Triangle();
  EXPECT_EQ(m->activeInstances, ALL_INSTANCES);
  m->instanceTransforms = {Unit4, Unit4, Unit4};
  InitInstanceAttribute(*m, "glow", 0.5f);
  const struct { int64_t active, drawn; } cases[] = {{ALL_INSTANCES, 3}, {3, 3}, {2, 2}, {0, 0}, {-1, 0}, {7, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.active);
    m->activeInstances = c.active;
    EXPECT_EQ(ActiveInstanceCount(*m), c.drawn);
    EXPECT_EQ(ActiveAttributeSize(*m, "glow"), 4u * static_cast<uint64_t>(c.drawn));
    EXPECT_EQ(ActiveAttributeSize(*m, "color"), AttributeSize(*m, "color"));
    EXPECT_EQ(ActiveAttributeSize(*m, "absent"), 0u);
  }
}

// AppendIndicesData stores each index cut to the index width. For Tiny, 300 − 256 = 44. An index
// takes 1 byte at this width, so one triangle is 3 bytes.
TEST(Mesh, IndexDataAndAppends) {
  MeshObject tiny;
  tiny.indexType = MeshIndexType::Tiny;
  AppendIndicesData(tiny, 300, 1, 2);  // cut to 8 bits
  EXPECT_EQ(tiny.tinyIndices(), (std::vector<TinyTriangle>{{44, 1, 2}}));
  EXPECT_EQ(IndicesCount(tiny), 3);
  EXPECT_EQ(IndexSize(tiny), 3u);

  MeshObject small;
  small.indexType = MeshIndexType::Small;
  // For Small, 70000 − 65536 = 4464, while 65535 still fits. The raw data points at the stored
  // triangles and spans 3 × 2 = 6 bytes.
  AppendIndicesData(small, 70000, 0, 65535);
  EXPECT_EQ(small.smallIndices(), (std::vector<SmallTriangle>{{4464, 0, 65535}}));
  const RawData raw = GetRawIndexData(small);
  EXPECT_EQ(raw.data, small.smallIndices().data());
  EXPECT_EQ(raw.size, 6u);
  EXPECT_TRUE(small.dirtyAttributes.empty());

  MeshObject big;
  big.indexType = MeshIndexType::Big;
  // An indexed mesh with no triangles gives a null pointer and size 0, not an error.
  EXPECT_EQ(GetRawIndexData(big).data, nullptr);  // indexed, but no triangles yet
  EXPECT_EQ(GetRawIndexData(big).size, 0u);

  // A default MeshObject has no index type: appending or reading raw index data raises, while the
  // count and size are 0.
  MeshObject none;
  ExpectError([&] { AppendIndicesData(none, 0, 1, 2); }, "Exception", "Mesh does not support indexed data");
  ExpectError([&] { GetRawIndexData(none); }, "Exception", "Trying to get index data for non-indexed mesh");
  EXPECT_EQ(IndicesCount(none), 0);
  EXPECT_EQ(IndexSize(none), 0u);
  // Reading the index list of another width raises a FieldDefect.
  ExpectError([&] { big.smallIndices(); }, "FieldDefect",
              "field 'smallIndices' is not accessible for type 'MeshObject' using 'indexType = Big'");
  ExpectError([&] { none.tinyIndices(); }, "FieldDefect",
              "field 'tinyIndices' is not accessible for type 'MeshObject' using 'indexType = None'");
}

// toString gives each index type's name, and ToVulkan returns the integer listed beside it.
TEST(Mesh, IndexTypeTextsAndVulkanValues) {
  const struct {
    MeshIndexType type;
    const char* text;
    int32_t vulkan;
  } cases[] = {
      {MeshIndexType::None, "None", 1000165000},
      {MeshIndexType::Tiny, "Tiny", 1000265000},
      {MeshIndexType::Small, "Small", 0},
      {MeshIndexType::Big, "Big", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toString(c.type), c.text);
    EXPECT_EQ(ToVulkan(c.type), c.vulkan);
  }
}

}  // namespace
}  // namespace vondrel
