// The shape constructors, mesh trees, merging and non-indexed copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh.hpp"
#include "support/expect_error.hpp"

namespace vondrel {
namespace {

using test::ExpectAssertion;
using test::ExpectError;

// Each call makes a fresh instance of the empty material named "plain". ExpectShapeBasics checks
// that name on every shape.
MaterialData Plain() { return InitMaterialData(EMPTY_MATERIAL, "plain"); }

// Circle positions are compared per component within 1e-6 instead of exactly. ASSERT_EQ on the
// sizes stops the test before the loop could index past the shorter vector.
void ExpectNear(const std::vector<Vec3f>& actual, const std::vector<Vec3f>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(actual[i][k], expected[i][k], 1e-6) << "vertex " << i << ", component " << k;
}

// Same tolerance comparison as above, for two-component uv values.
void ExpectNear(const std::vector<Vec2f>& actual, const std::vector<Vec2f>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i)
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(actual[i][k], expected[i][k], 1e-6) << "vertex " << i << ", component " << k;
}

// These are the defaults every shape constructor leaves: Small indices, identity transforms with
// one identity instance, the mesh transform applied to instances, visible, and nothing marked.
// Every vertex also gets a colour parsed from the colour text; "#f00", "f00" and "#ff0000" all
// give opaque red here.
void ExpectShapeBasics(const MeshObject& m) {
  EXPECT_EQ(m.indexType, MeshIndexType::Small);
  EXPECT_EQ(m.transform, Unit4);
  EXPECT_EQ(m.instanceTransforms, std::vector<Mat4>{Unit4});
  EXPECT_TRUE(m.applyMeshTransformToInstances);
  EXPECT_TRUE(m.visible);
  EXPECT_TRUE(m.dirtyAttributes.empty());
  EXPECT_EQ(m.material->name, "plain");
  const Vec4f red = {1, 0, 0, 1};
  EXPECT_EQ(GetAttribute<Vec4f>(m, "color"), std::vector<Vec4f>(m.vertexCount, red));
}

// Rect centres the rectangle on the origin in the z = 0 plane. Width 2 and height 1 give x in
// -1..1 and y in -0.5..0.5. The corners run counter-clockwise from bottom left with matching uvs,
// and the two triangles share the 0–2 diagonal.
TEST(Shapes, Rect) {
  const Mesh m = Rect(2, 1, "#f00", Plain());
  ExpectShapeBasics(*m);
  EXPECT_EQ(m->vertexCount, 4);
  EXPECT_EQ(GetAttribute<Vec3f>(*m, "position"), (std::vector<Vec3f>{{-1, -0.5f, 0}, {1, -0.5f, 0}, {1, 0.5f, 0}, {-1, 0.5f, 0}}));
  EXPECT_EQ(GetAttribute<Vec2f>(*m, "uv"), (std::vector<Vec2f>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(m->smallIndices(), (std::vector<SmallTriangle>{{0, 1, 2}, {2, 3, 0}}));
}

// Grid makes (columns+1)·(rows+1) vertices row by row from the bottom left, centred on the origin.
// Each cell gives two triangles that start at its top-right corner. In the 2×1 grid, row 0 holds
// vertices 0..2 and row 1 holds 3..5, so cell 0 (bottom left 0, top right 4) gives {4,3,0} and
// {4,0,1}. The 1×1 grid writes no uv.
TEST(Shapes, GridVertexAndTriangleOrder) {
  const Mesh one = Grid(1, 1, 1, "f00", Plain());
  ExpectShapeBasics(*one);
  EXPECT_EQ(VertexAttributes(*one), (std::vector<std::string>{"position", "color"}));  // no uv
  EXPECT_EQ(GetAttribute<Vec3f>(*one, "position"),
            (std::vector<Vec3f>{{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}}));
  EXPECT_EQ(one->smallIndices(), (std::vector<SmallTriangle>{{3, 2, 0}, {3, 0, 1}}));

  const Mesh two = Grid(2, 1, 1, "f00", Plain());
  EXPECT_EQ(GetAttribute<Vec3f>(*two, "position"),
            (std::vector<Vec3f>{{-1, -0.5f, 0}, {0, -0.5f, 0}, {1, -0.5f, 0}, {-1, 0.5f, 0}, {0, 0.5f, 0}, {1, 0.5f, 0}}));
  EXPECT_EQ(two->smallIndices(), (std::vector<SmallTriangle>{{4, 3, 0}, {4, 0, 1}, {5, 4, 1}, {5, 1, 2}}));

  // With 10×10 cells of size 0.1 the grid has 11·11 = 121 vertices and 2·100 = 200 triangles.
  const Mesh ten = Grid(10, 10, 0.1f, "f00", Plain());
  EXPECT_EQ(ten->vertexCount, 121);
  EXPECT_EQ(ten->smallIndices().size(), 200u);

  const Mesh empty = Grid(0, 0, 1, "f00", Plain());  // no cells: one vertex, an empty index list
  EXPECT_EQ(empty->vertexCount, 1);
  EXPECT_EQ(GetRawIndexData(*empty).size, 0u);
}

// 65534×0 cells give 65535·1 vertices, which is still accepted. 255×255 cells give 256·256 = 65536
// vertices and raise an exception. The counter reads 1 afterwards, so only the accepted grid took
// a name.
TEST(Shapes, GridBeyondSixteenBitIndicesIsRefused) {
  instanceCounter = 0;
  const Mesh widest = Grid(65534, 0, 1, "f00", Plain());  // 65,535 vertices still fit
  EXPECT_EQ(widest->vertexCount, 65535);
  ExpectError([] { Grid(255, 255, 1, "f00", Plain()); }, "Exception",
              "A grid of 255 x 255 cells needs 65536 vertices, too many for 16-bit indices");
  EXPECT_EQ(instanceCounter, 1);
}

// Grid writes no uv attribute, so a material type that needs uv fails the material check. The
// message already names the mesh grid-0, so the name is given before the check runs.
TEST(Shapes, GridCannotTakeAMaterialWithUvs) {
  const MaterialType textured = {"textured", {{"uv", DataType::Vec2F32}}, {}, {}};
  instanceCounter = 0;
  ExpectAssertion([&] { Grid(1, 1, 1, "f00", InitMaterialData(textured, "t")); },
                  "mesh(51, 7) `false` Mesh 'grid-0' is missing required vertex attribute 'uv: Vec2F32' for textured");
}

// Circle makes a centre vertex plus nSegments+1 rim vertices, the last repeating the first, and a
// fan of nSegments triangles from vertex 0. The rim lies at half the given size per axis, and the
// uvs map the rim into 0..1 around 0.5. For example, width 4 and height 2 put the rim at x = ±2
// and y = ±1.
TEST(Shapes, Circle) {
  const Mesh m = Circle(1, 1, 4, "#ff0000", Plain());
  ExpectShapeBasics(*m);
  EXPECT_EQ(m->vertexCount, 6);
  ExpectNear(GetAttribute<Vec3f>(*m, "position"),
             {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {-0.5f, 0, 0}, {0, -0.5f, 0}, {0.5f, 0, 0}});
  ExpectNear(GetAttribute<Vec2f>(*m, "uv"), {{0.5f, 0.5f}, {1, 0.5f}, {0.5f, 1}, {0, 0.5f}, {0.5f, 0}, {1, 0.5f}});
  EXPECT_EQ(m->smallIndices(), (std::vector<SmallTriangle>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}}));

  const Mesh ellipse = Circle(4, 2, 4, "f00", Plain());
  ExpectNear(GetAttribute<Vec3f>(*ellipse, "position"), {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {-2, 0, 0}, {0, -1, 0}, {2, 0, 0}});

  // With 3 segments the circle has 1 + 4 = 5 vertices and 3 triangles.
  const Mesh three = Circle(1, 1, 3, "f00", Plain());
  EXPECT_EQ(three->vertexCount, 5);
  EXPECT_EQ(three->smallIndices().size(), 3u);

  // Fewer than 3 segments fails an assertion. 65534 segments would need 1 + 65535 = 65536 vertices
  // and raises an exception. The counter stays at 0 in both cases.
  instanceCounter = 0;
  ExpectAssertion([] { Circle(1, 1, 2, "f00", Plain()); }, "mesh(503, 3) `nSegments >= 3` ");
  ExpectError([] { Circle(1, 1, 65534, "f00", Plain()); }, "Exception",
              "A circle of 65534 segments needs more than 65535 vertices, too many for 16-bit indices");
  EXPECT_EQ(instanceCounter, 0);  // refused before anything was made
}

// Rect, Grid and Circle number their names from the one shared instanceCounter, each with its own
// prefix.
TEST(Shapes, NamesShareTheCounter) {
  instanceCounter = 0;
  EXPECT_EQ(Rect(1, 1, "fff", Plain())->name, "rect-0");
  EXPECT_EQ(Grid(1, 1, 1, "fff", Plain())->name, "grid-1");
  EXPECT_EQ(Circle(1, 1, 8, "fff", Plain())->name, "circle-2");
  // A bad colour text fails after the counter moved on.
  ExpectAssertion([] { Rect(1, 1, "", Plain()); }, "color(20, 3) `value != \"\"` ");
  // The failed Rect took number 3 before its colour check failed, so the counter ends at 4.
  EXPECT_EQ(instanceCounter, 4);
}

TEST(Shapes, CircleMesh) {
  // CircleMesh gives positions on a rim of radius 0.5 with the same centre-first fan as Circle.
  const CircleData c = CircleMesh(4);
  ExpectNear(c.positions, {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {-0.5f, 0, 0}, {0, -0.5f, 0}, {0.5f, 0, 0}});
  EXPECT_EQ(c.triangles, (std::vector<SmallTriangle>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}}));
  // A count of zero or below gives only the centre and one rim point, with no triangles.
  for (int n : {0, -3}) {
    const CircleData none = CircleMesh(n);
    EXPECT_EQ(none.positions, (std::vector<Vec3f>{{0, 0, 0}, {0.5f, 0, 0}}));
    EXPECT_TRUE(none.triangles.empty());
  }
  // NewMesh with autoResize set builds an indexed mesh from the raw fan; 4 triangles give 12
  // indices.
  const Mesh ball = NewMesh(c.positions, c.triangles, {}, {}, Unit4, {Unit4}, Plain(), true, "ball");
  EXPECT_EQ(IndicesCount(*ball), 12);
}

// >>trees

MeshTree Node(Mesh mesh, Mat4 transform = Unit4, std::vector<MeshTree> children = {}) {
  // A node holds an optional mesh (null here means none), its local transform and its children.
  return std::make_shared<MeshTreeNode>(MeshTreeNode{std::move(mesh), transform, std::move(children)});
}

// toSeq lists a node's mesh, then its children from last to first, each followed by its own
// descendants. In the second tree, m2 comes first, then m1 and its child g. Nodes without a mesh
// add nothing, and a mesh found twice is listed twice.
TEST(MeshTree, ToSeqVisitsEachNodeBeforeItsDescendantsLastChildFirst) {
  const Mesh m1 = Rect(1, 1, "fff", Plain());
  const Mesh m2 = Rect(1, 1, "fff", Plain());
  const Mesh g = Rect(1, 1, "fff", Plain());
  EXPECT_EQ(toSeq(Node(nullptr, Unit4, {Node(m1), Node(m2)})), (std::vector<Mesh>{m2, m1}));
  EXPECT_EQ(toSeq(Node(nullptr, Unit4, {Node(m1, Unit4, {Node(g)}), Node(m2)})), (std::vector<Mesh>{m2, m1, g}));
  EXPECT_EQ(toSeq(Node(g, Unit4, {Node(m1), Node(m1)})), (std::vector<Mesh>{g, m1, m1}));
}

// updateTransforms multiplies each parent's composed transform on the left of the node's local
// transform, from the root down. The grandchild therefore gets (T·U)·Unit4·V. Setting transforms
// marks no attribute.
TEST(MeshTree, UpdateTransformsComposesFromTheRoot) {
  const Mesh root = Rect(1, 1, "fff", Plain());
  const Mesh child = Rect(1, 1, "fff", Plain());
  const Mesh grandchild = Rect(1, 1, "fff", Plain());
  const Mat4 T = Translate(1, 2, 3);
  const Mat4 U = Scale(2, 2, 2);
  const Mat4 V = Rotate(0.5f, Z);
  // A node without a mesh still hands its transform down.
  const MeshTree tree = Node(root, T, {Node(nullptr, U, {Node(child, Unit4, {Node(grandchild, V)})})});
  updateTransforms(tree, Unit4);
  EXPECT_EQ(root->transform, T);
  EXPECT_EQ(child->transform, T * U);
  EXPECT_EQ(grandchild->transform, (T * U) * V);
  EXPECT_TRUE(child->dirtyAttributes.empty());
}

// >>merging

TEST(Merge, AppendsVerticesAndShiftedTriangles) {
  const Mesh a = Rect(2, 2, "f00", Plain());
  const Mesh b = Rect(1, 1, "0f0", Plain());
  const std::vector<Vec3f> aPositions = GetAttribute<Vec3f>(*a, "position");
  const std::vector<Vec3f> bPositions = GetAttribute<Vec3f>(*b, "position");
  MergeMeshData(*a, *b);
  EXPECT_EQ(a->vertexCount, 8);
  EXPECT_EQ(a->smallIndices(), (std::vector<SmallTriangle>{{0, 1, 2}, {2, 3, 0}, {4, 5, 6}, {6, 7, 4}}));
  std::vector<Vec3f> expected = aPositions;
  expected.insert(expected.end(), bPositions.begin(), bPositions.end());
  EXPECT_EQ(GetAttribute<Vec3f>(*a, "position"), expected);
  EXPECT_EQ(a->vertexData.at("uv").len, 8);
  EXPECT_EQ(GetAttribute<Vec4f>(*a, "color", 7), (Vec4f{0, 1, 0, 1}));
  EXPECT_TRUE(a->dirtyAttributes.empty());
  // b is only read.
  EXPECT_EQ(b->vertexCount, 4);
  EXPECT_EQ(b->smallIndices(), (std::vector<SmallTriangle>{{0, 1, 2}, {2, 3, 0}}));
  EXPECT_EQ(GetAttribute<Vec3f>(*b, "position"), bPositions);
}

// The raised indices are stored at the index width, so they wrap. With Tiny's 8 bits, 0+250 = 250,
// 5+250 = 255, and 9+250 = 259 wraps to 3. The vertex count itself becomes 260 without wrapping.
TEST(Merge, OffsetsWrapAtTheIndexWidth) {
  MeshObject a;
  a.indexType = MeshIndexType::Tiny;
  a.vertexCount = 250;
  MeshObject b;
  b.indexType = MeshIndexType::Tiny;
  b.vertexCount = 10;
  AppendIndicesData(b, 0, 5, 9);
  MergeMeshData(a, b);
  EXPECT_EQ(a.vertexCount, 260);
  EXPECT_EQ(a.tinyIndices(), (std::vector<TinyTriangle>{{250, 255, 3}}));
}

// Merging needs equal index types; NewMesh without triangles gives None, and the rect uses Small.
// It also needs every vertex attribute of a to be present in b, which the grid breaks by lacking
// uv. Merging the rect into the grid passes that check but raises a KeyError for uv instead.
TEST(Merge, MeshesMustMatch) {
  instanceCounter = 0;
  const Mesh withUv = Rect(1, 1, "fff", Plain());  // rect-0
  const Mesh grid = Grid(1, 1, 1, "fff", Plain());  // grid-1: position and color only
  ExpectAssertion([&] { MergeMeshData(*withUv, *NewMesh({{0, 0, 0}}, {}, {}, Unit4, {Unit4}, Plain(), "flat")); },
                  "mesh(580, 3) `a.indexType == b.indexType` ");
  ExpectAssertion(
      [&] { MergeMeshData(*withUv, *grid); },
      "mesh(582, 5) `key in b.vertexData` Mesh Mesh('grid-1', vertexCount: 4, indexCount: 6, instanceCount: 1, "
      "vertexData: [\"position\", \"color\"], instanceData: [], indexType: Small, material: plain: []) is missing "
      "vertex data for 'uv'");
  ExpectError([&] { MergeMeshData(*grid, *Rect(1, 1, "fff", Plain())); }, "KeyError", "key not found: uv");
}

// >>non-indexed copies

TEST(NonIndexed, EveryTriangleOwnsItsVertices) {
  // The source gets an instance attribute, non-default flags, a moved transform and one written
  // colour, so the test can see which of these the copy keeps.
  const Mesh rect = Rect(2, 2, "f00", Plain());
  InitInstanceAttribute(*rect, "scale", 2.0f);
  rect->applyMeshTransformToInstances = false;
  rect->visible = false;
  rect->transform = Translate(1, 0, 0);
  UpdateAttributeData(*rect, "color", 2, Vec4f{0, 0, 1, 1});

  // AsNonIndexedMesh gives every triangle corner its own vertex: 2 triangles become 6 vertices in
  // index order. The copy has an empty name and no index type. It keeps the transforms, the
  // visibility and the same material object, but applyMeshTransformToInstances is set back to true
  // and nothing is marked.
  MeshObject flat = AsNonIndexedMesh(*rect);
  EXPECT_EQ(flat.name, "");
  EXPECT_EQ(flat.vertexCount, 6);
  EXPECT_EQ(flat.indexType, MeshIndexType::None);
  EXPECT_EQ(flat.transform, rect->transform);
  EXPECT_EQ(flat.instanceTransforms, rect->instanceTransforms);
  EXPECT_TRUE(flat.applyMeshTransformToInstances);
  EXPECT_FALSE(flat.visible);
  EXPECT_EQ(flat.material, rect->material);
  EXPECT_TRUE(flat.dirtyAttributes.empty());

  // This is the index sequence of the rect's two triangles, {0,1,2} and {2,3,0}, laid end to end.
  const int order[] = {0, 1, 2, 2, 3, 0};
  const auto& positions = GetAttribute<Vec3f>(*rect, "position");
  const auto& colors = GetAttribute<Vec4f>(*rect, "color");
  const auto& uvs = GetAttribute<Vec2f>(*rect, "uv");
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(GetAttribute<Vec3f>(flat, "position", k), positions[order[k]]);
    EXPECT_EQ(GetAttribute<Vec4f>(flat, "color", k), colors[order[k]]);
    EXPECT_EQ(GetAttribute<Vec2f>(flat, "uv", k), uvs[order[k]]);
  }
  // Nothing is shared with the source but the material.
  UpdateAttributeData(flat, "position", 0, Vec3f{9, 9, 9});
  // "scale" was copied into the flat mesh, so this write changes only the copy's value.
  UpdateAttributeData(flat, "scale", 0, 5.0f);
  EXPECT_EQ(positions[0], (Vec3f{-1, -1, 0}));
  EXPECT_EQ(GetAttribute<float>(*rect, "scale", 0), 2.0f);
}

TEST(NonIndexed, NonIndexedSourceIsCopied) {
  // This short NewMesh form takes no triangles, so the source is already non-indexed.
  const Mesh m = NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {}, Unit4, {Unit4}, Plain(), "flat");
  // A non-indexed source is copied vertex for vertex and, unlike the indexed case, keeps its name.
  MeshObject copy = AsNonIndexedMesh(*m);
  EXPECT_EQ(copy.name, "flat");
  EXPECT_EQ(copy.vertexCount, 3);
  EXPECT_EQ(copy.indexType, MeshIndexType::None);
  EXPECT_EQ(GetAttribute<Vec3f>(copy, "position"), GetAttribute<Vec3f>(*m, "position"));
}

}  // namespace
}  // namespace vondrel
