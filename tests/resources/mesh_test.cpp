#include "resources/mesh.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core/log.hpp"
#include "resources/model_bytes.hpp"
#include "support/allocation_meter.hpp"
#include "support/cpu_clock.hpp"
#include "support/embedded_files.hpp"
#include "support/expect_error.hpp"
#include "support/log_capture.hpp"

namespace vondrel {
namespace {

using test::Bytes;
using test::ExpectError;
using test::Fixture;
using test::Glb;
using test::Measure;
using test::Measured;
using test::MiB;

constexpr Mat4 FLIP = Scale(1, -1, 1);

// The game's kind of material type: one base texture.
const MaterialType TEXTURED = {
    "textured", {{"position", DataType::Vec3F32}}, {}, {{"baseTexture", DataType::TextureType}}};
const MaterialType PLAIN = {"plain", {}, {}, {}};

std::vector<MeshTree> readFixture(const char* name, const MaterialType& type) {
  Stream stream = Stream::View(Fixture(name));
  return ReadglTF(stream, type);
}

void expectNear(const Mat4& actual, const Mat4& expected) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.data[i], expected.data[i], 1e-6) << "element " << i;
}

// >>whole files (fixtures from make_model_fixtures.py)

TEST(ReadglTF, OneNodeWithOneTexturedPrimitive) {
  InitImageTypes();
  const std::vector<MeshTree> trees = readFixture("model_bmp.glb", TEXTURED);
  ASSERT_EQ(trees.size(), 1u);
  const MeshTree& root = trees[0];
  EXPECT_EQ(root->mesh, nullptr);
  EXPECT_EQ(root->transform, Unit4);
  ASSERT_EQ(root->children.size(), 1u);
  const MeshTree& node = root->children[0];
  EXPECT_EQ(node->mesh, nullptr);
  EXPECT_EQ(node->transform, FLIP);
  ASSERT_EQ(node->children.size(), 1u);
  const MeshTree& leaf = node->children[0];
  EXPECT_EQ(leaf->transform, Unit4);
  EXPECT_TRUE(leaf->children.empty());

  const MeshObject& mesh = *leaf->mesh;
  EXPECT_EQ(mesh.name, "EnemyMesh");
  EXPECT_EQ(mesh.vertexCount, 20);
  EXPECT_EQ(VertexAttributes(mesh), (std::vector<std::string>{"position", "normal", "texcoord_0"}));
  EXPECT_TRUE(InstanceAttributes(mesh).empty());
  EXPECT_EQ(mesh.instanceTransforms, std::vector<Mat4>{Unit4});
  EXPECT_TRUE(mesh.visible);
  EXPECT_TRUE(mesh.applyMeshTransformToInstances);

  // 117 indices: 39 triangles of 16-bit indices.
  ASSERT_EQ(mesh.indexType, MeshIndexType::Small);
  ASSERT_EQ(mesh.smallIndices().size(), 39u);
  for (int k = 0; k < 117; ++k) EXPECT_EQ(mesh.smallIndices()[k / 3][k % 3], (k * 7) % 20) << k;

  // Stored positions have y negated; the mesh transform (the node's flip) takes them back to the file's.
  EXPECT_EQ(mesh.transform, FLIP);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const Vec3f inFile = {float(i % 5), float(i / 5) + 0.5f, float(i % 3)};
    const Vec3f stored = GetAttribute<Vec3f>(mesh, "position", i);
    EXPECT_EQ(stored, (Vec3f{inFile.data[0], -inFile.data[1], inFile.data[2]}));
    EXPECT_EQ(mesh.transform * stored, inFile);
    EXPECT_EQ(GetAttribute<Vec2f>(mesh, "texcoord_0", i), (Vec2f{float((i % 5) / 4.0), float((i / 5) / 3.0)}));
  }
  EXPECT_EQ(GetAttribute<Vec3f>(mesh, "normal", 0), (Vec3f{0, 0, 1}));

  const MaterialDataObject& material = *mesh.material;
  EXPECT_EQ(material.name, "Skin");
  EXPECT_EQ(material.theType, TEXTURED);
  const Texture texture = getValue<Texture>(material.attributes.at("baseTexture"), 0);
  EXPECT_EQ(texture.name, "skin");
  EXPECT_EQ(texture.sampler, (Sampler{0, 1, 2, 1}));
  EXPECT_EQ(texture.colorImage()->imagedata,
            (std::vector<RGBAPixel>{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}));
}

TEST(ReadglTF, PngTextures) {
  InitImageTypes();
  const std::vector<MeshTree> trees = readFixture("model_png.glb", TEXTURED);
  const Mesh mesh = trees.at(0)->children.at(0)->children.at(0)->mesh;
  const Image<RGBAPixel> image = getValue<Texture>(mesh->material->attributes.at("baseTexture"), 0).colorImage();
  EXPECT_EQ(image->width, 3u);
  EXPECT_EQ(image->height, 2u);
  EXPECT_EQ(image->imagedata[1], (RGBAPixel{0, 255, 0, 128}));
}

TEST(ReadglTF, ScenesBecomeTreesOfNodesAndPrimitives) {
  // Two scenes over nodes 0 (translated and scaled, mesh "Pair" of two primitives, child node 1), 1
  // (a matrix, mesh "Single") and 2 (a rotation); node 3 is in no scene. "scene" names scene 1.
  const std::vector<MeshTree> trees = readFixture("model_tree.glb", PLAIN);
  ASSERT_EQ(trees.size(), 2u);

  const Mat4 body = FLIP * (Translate(1, 2, 3) * Scale(2, 2, 2));
  const Mat4 arm = FLIP * Translate(5, 6, 7);
  const MeshTree& node0 = trees[0]->children.at(0);
  ASSERT_EQ(trees[0]->children.size(), 1u);
  EXPECT_EQ(node0->transform, body);
  ASSERT_EQ(node0->children.size(), 3u);  // the primitives' leaves first, then the child node
  const Mesh pair0 = node0->children[0]->mesh;
  const Mesh pair1 = node0->children[1]->mesh;
  const MeshTree& node1 = node0->children[2];
  EXPECT_EQ(node1->mesh, nullptr);
  EXPECT_EQ(node1->transform, arm);
  ASSERT_EQ(node1->children.size(), 1u);
  const Mesh single = node1->children[0]->mesh;

  EXPECT_EQ(pair0->name, "Pair");
  EXPECT_EQ(pair1->name, "Pair");
  EXPECT_EQ(single->name, "Single");
  EXPECT_EQ(pair0->transform, body);
  EXPECT_EQ(pair1->transform, body);
  EXPECT_EQ(single->transform, body * arm);

  // Material 0 is one instance for every primitive that names it; no material, an empty one.
  EXPECT_EQ(pair0->material, single->material);
  EXPECT_EQ(pair0->material->name, "Plain");
  EXPECT_EQ(pair1->material->theType, EMPTY_MATERIAL);
  EXPECT_EQ(pair0->indexType, MeshIndexType::None);
  EXPECT_EQ(pair1->indexType, MeshIndexType::Small);  // 6 UInt32 values, stored in 16 bits
  EXPECT_EQ(pair1->smallIndices(), (std::vector<SmallTriangle>{{0, 1, 2}, {0, 2, 3}}));

  // The listing order of a tree: each node before its descendants, the last child first.
  EXPECT_EQ(toSeq(trees[0]), (std::vector<Mesh>{single, pair1, pair0}));

  // Scene 1: node 2 (90 degrees about z), then node 0 loaded anew; nothing is shared with scene 0
  // but the materials.
  ASSERT_EQ(trees[1]->children.size(), 2u);
  const MeshTree& turn = trees[1]->children[0];
  EXPECT_TRUE(turn->children.empty());
  expectNear(turn->transform, FLIP * Rotate(std::numbers::pi_v<float> / 2, {0, 0, 1}));
  const MeshTree& again = trees[1]->children[1];
  EXPECT_NE(again, node0);
  EXPECT_EQ(again->transform, body);
  EXPECT_NE(again->children[0]->mesh, pair0);
  EXPECT_EQ(again->children[0]->mesh->material, pair0->material);
  EXPECT_EQ(toSeq(trees[1]).size(), 3u);
}

// >>synthetic documents

// Accessors over a growing binary chunk, one buffer view each, and a document around them.
struct Model {
  Bytes chunk;
  std::vector<std::string> views, accessors;

  int64_t add(int64_t componentType, const char* type, int64_t count, const Bytes& bytes) {
    while (chunk.data.size() % 4 != 0) chunk.u8(0);
    views.push_back(R"({"buffer": 0, "byteOffset": )" + std::to_string(chunk.data.size()) + R"(, "byteLength": )" +
                    std::to_string(bytes.data.size()) + "}");
    chunk.raw(bytes.data);
    accessors.push_back(R"({"bufferView": )" + std::to_string(views.size() - 1) + R"(, "componentType": )" +
                        std::to_string(componentType) + R"(, "type": ")" + type + R"(", "count": )" +
                        std::to_string(count) + "}");
    return static_cast<int64_t>(accessors.size()) - 1;
  }
  int64_t positions(int64_t n) {
    Bytes b;
    for (int64_t i = 0; i < n; ++i) b.f32(float(i)).f32(1).f32(0);
    return add(5126, "VEC3", n, b);
  }
  template <class T>
  int64_t indices(int64_t componentType, const std::vector<T>& values) {
    Bytes b;
    for (T v : values) b.put(v);
    return add(componentType, "SCALAR", static_cast<int64_t>(values.size()), b);
  }

  Json document(const std::string& members = "") const {
    std::string text = R"({"buffers": [{"byteLength": )" + std::to_string(chunk.data.size()) + "}]";
    text += R"(, "bufferViews": [)" + join(views) + R"(], "accessors": [)" + join(accessors) + "]";
    if (!members.empty()) text += ", " + members;
    return ParseJson(text + "}");
  }
  static std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
  }
  Mesh load(const std::string& primitive, const std::vector<MaterialData>& materials = {}) const {
    ModelBudget budget;
    return loadMesh("m", document(), ParseJson(primitive), materials, chunk.data, budget);
  }
  // The whole file of the document with the given members, read with the material type.
  std::vector<MeshTree> read(const std::string& members, const MaterialType& type = PLAIN) const {
    Stream stream = Stream::Own(Glb({.json = document(members).dump(), .binary = chunk.data}));
    return ReadglTF(stream, type);
  }
};

std::string primitive(int64_t positions, const std::string& more = "") {
  return R"({"attributes": {"POSITION": )" + std::to_string(positions) + "}" + more + "}";
}

TEST(glTFMesh, IndexWidthFollowsTheIndexCount) {
  struct Case {
    int64_t count;
    MeshIndexType expected;
    size_t triangles;
  };
  for (const Case& c : {Case{65534, MeshIndexType::Small, 21844}, Case{65535, MeshIndexType::Big, 21845}}) {
    SCOPED_TRACE(c.count);
    Model m;
    const int64_t p = m.positions(1);
    const int64_t i = m.indices(5123, std::vector<uint16_t>(static_cast<size_t>(c.count), 0));
    const Mesh mesh = m.load(primitive(p, R"(, "indices": )" + std::to_string(i)));
    EXPECT_EQ(mesh->indexType, c.expected);
    EXPECT_EQ(IndicesCount(*mesh), int64_t(c.triangles * 3));
  }

  // Seven values make two triangles; the seventh is dropped.
  Model m;
  const int64_t p = m.positions(4);
  const int64_t i = m.indices(5125, std::vector<uint32_t>{0, 1, 2, 2, 3, 0, 1});
  const Mesh mesh = m.load(primitive(p, R"(, "indices": )" + std::to_string(i)));
  EXPECT_EQ(mesh->smallIndices(), (std::vector<SmallTriangle>{{0, 1, 2}, {2, 3, 0}}));

  // Few indices naming vertices past 65535 are kept whole in 32 bits, not cut to 16.
  Model wide;
  const int64_t many = wide.positions(70000);
  const int64_t far = wide.indices(5125, std::vector<uint32_t>{0, 65536, 69999});
  const Mesh big = wide.load(primitive(many, R"(, "indices": )" + std::to_string(far)));
  EXPECT_EQ(big->indexType, MeshIndexType::Big);
  EXPECT_EQ(big->bigIndices(), (std::vector<BigTriangle>{{0, 65536, 69999}}));
}

TEST(glTFMesh, PrimitivesItRefuses) {
  Model m;
  const int64_t p = m.positions(3);
  const int64_t other = m.add(5126, "VEC3", 2, Bytes().zeros(24));
  const int64_t bytes = m.indices(5121, std::vector<uint8_t>{0, 1, 2});
  const int64_t shorts = m.indices(5122, std::vector<int16_t>{0, 1, 2});
  const int64_t past = m.indices(5123, std::vector<uint16_t>{0, 1, 3});
  const std::vector<MaterialData> one = {InitMaterialData(PLAIN, "one")};
  auto with = [&](const std::string& more) { return primitive(p, more); };
  struct Case {
    std::string primitive;
    std::string kind;
    std::string message;
  };
  const Case cases[] = {
      {with(R"(, "mode": 1)"), "Exception", "Currently only TRIANGLE mode is supported for geometry mode"},
      {with(R"(, "mode": 0)"), "Exception", "Currently only TRIANGLE mode is supported for geometry mode"},
      {with(R"(, "indices": )" + std::to_string(bytes)), "Exception", "Unsupported index data type: UInt8"},
      {with(R"(, "indices": )" + std::to_string(shorts)), "Exception", "Unsupported index data type: Int16"},
      // An index past the vertices would have the GPU read outside the vertex buffers.
      {with(R"(, "indices": )" + std::to_string(past)), "Exception",
       "Vertex index 3 of mesh 'm' is not below its 3 vertices"},
      {with(R"(, "material": 1)"), "IndexDefect", "index 1 not in 0 .. 0"},
      {R"({"attributes": {"POSITION": )" + std::to_string(p) + R"(, "NORMAL": )" + std::to_string(other) + "}}",
       "AssertionDefect", "mesh(112, 7) `data.len == result.vertexCount` "},
      {R"({"attributes": {"POSITION": )" + std::to_string(p) + R"(, "position": )" + std::to_string(p) + "}}",
       "AssertionDefect",
       "mesh(114, 3) `not mesh.vertexData.contains(attribute) and\n    not mesh.instanceData.contains(attribute)` "},
      {R"({"indices": 0})", "KeyError", "key not found: attributes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.primitive);
    ExpectError([&] { m.load(c.primitive, one); }, c.kind, c.message);
  }
}

TEST(glTFMesh, ModeMaterialAndAttributeNames) {
  Model m;
  const int64_t p = m.positions(3);
  const int64_t uv = m.add(5126, "VEC2", 3, Bytes().zeros(24));
  const std::vector<MaterialData> one = {InitMaterialData(PLAIN, "one")};
  EXPECT_NO_THROW(m.load(primitive(p, R"(, "mode": 4)")));

  const Mesh withMaterial = m.load(primitive(p, R"(, "material": 0)"), one);
  EXPECT_EQ(withMaterial->material, one[0]);
  EXPECT_EQ(withMaterial->indexType, MeshIndexType::None);

  // Without "material": a new empty-material instance for each primitive.
  const Mesh a = m.load(primitive(p)), b = m.load(primitive(p));
  EXPECT_EQ(a->material->theType, EMPTY_MATERIAL);
  EXPECT_TRUE(a->material->attributes.empty());
  EXPECT_NE(a->material, b->material);

  const Mesh named = m.load(R"({"attributes": {"TEXCOORD_0": )" + std::to_string(uv) + R"(, "POSITION": )" +
                            std::to_string(p) + R"(, "_Extra_A": )" + std::to_string(uv) + "}}");
  EXPECT_EQ(VertexAttributes(*named), (std::vector<std::string>{"texcoord_0", "position", "_extra_a"}));
  EXPECT_EQ(GetAttribute<Vec3f>(*named, "position", 2), (Vec3f{2, -1, 0}));  // (2, 1, 0) in the file
}

Mat4 nodeTransform(const std::string& node, const std::string& nodes = "[]") {
  const Json doc = ParseJson(R"({"nodes": )" + nodes + "}");
  ModelBudget budget;
  return loadNode(doc, ParseJson(node), {}, {}, budget)->transform;
}

TEST(glTFNode, LocalTransformFromMatrixOrTranslationRotationScale) {
  EXPECT_EQ(nodeTransform("{}"), FLIP);
  EXPECT_EQ(nodeTransform(R"({"translation": [1, 2, 3], "scale": [2, 2, 2]})"),
            FLIP * (Translate(1, 2, 3) * Scale(2, 2, 2)));
  EXPECT_EQ(nodeTransform(R"({"rotation": [0, 0, 0, 1]})"), FLIP);
  // A half turn about y, then a move: x and z change sign before the translation.
  expectNear(nodeTransform(R"({"translation": [1, 0, 0], "rotation": [0, 1, 0, 0]})"),
             FLIP * Mat4{{-1, 0, 0, 1, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}});
  // A quarter turn about z takes x to y; a transposed matrix would turn the other way.
  expectNear(nodeTransform(R"({"rotation": [0, 0, 0.70710678, 0.70710678]})"),
             FLIP * Mat4{{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});

  // Column-major: the last four numbers are the last column.
  const Mat4 moved = nodeTransform(R"({"matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1]})");
  EXPECT_EQ(moved, FLIP * Translate(5, 6, 7));
  EXPECT_EQ(Position(moved), (Vec3f{5, -6, 7}));
  // The matrix wins over the other members; a short one leaves the rest 0.
  EXPECT_EQ(nodeTransform(R"({"matrix": [1, 2, 3, 4], "translation": [9, 9, 9]})"),
            (FLIP * Mat4{{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}}));
  ExpectError([] { nodeTransform(R"({"matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0]})"); },
              "IndexDefect", "index 4 not in 0 .. 3");
}

TEST(glTFNode, ChildrenFollowTheMeshLeavesAndCyclesAreRefused) {
  const std::string nodes = R"([{"children": [1, 2]}, {"children": [3]}, {}, {"translation": [0, 0, 1]}])";
  const Json doc = ParseJson(R"({"nodes": )" + nodes + "}");
  ModelBudget budget;
  const MeshTree tree = loadNode(doc, doc["nodes"][int64_t{0}], {}, {}, budget);
  ASSERT_EQ(tree->children.size(), 2u);
  EXPECT_EQ(tree->children[0]->children.at(0)->transform, FLIP * Translate(0, 0, 1));

  const std::vector<std::string> cycles = {R"([{"children": [0]}])",
                                           R"([{"children": [1]}, {"children": [2]}, {"children": [0]}])"};
  for (const std::string& graph : cycles) {
    SCOPED_TRACE(graph);
    const Json d = ParseJson(R"({"nodes": )" + graph + R"(, "scenes": [{"nodes": [0]}]})");
    ExpectError([&] { loadMeshTree(d, d["scenes"][int64_t{0}], {}, {}, budget); }, "Exception",
                "Cannot load a node graph with a cycle: node 0 is its own descendant");
  }
}

// The trees of a file with the given nodes and scenes, no meshes and no materials.
std::vector<MeshTree> readNodes(const std::string& nodes, const std::string& scenes) {
  const std::string json = R"({"buffers": [{"byteLength": 4}], "materials": [], "nodes": )" + nodes +
                           R"(, "scenes": )" + scenes + "}";
  Stream stream = Stream::Own(Glb({.json = json, .binary = {0, 0, 0, 0}}));
  return ReadglTF(stream, PLAIN);
}

// A chain of n nodes, each the only child of the one before.
std::string chain(size_t n) {
  std::string nodes = "[";
  for (size_t i = 0; i + 1 < n; ++i) nodes += R"({"children": [)" + std::to_string(i + 1) + "]}, ";
  return nodes + "{}]";
}

size_t depth(const MeshTree& tree) {
  size_t levels = 0;
  for (const MeshTreeNode* n = tree.get(); !n->children.empty(); n = n->children[0].get()) ++levels;
  return levels;
}

// glTF nodes form disjoint trees: a node with two parents is refused (N such nodes in a row would
// make 2^N paths), as is a root listed twice by one scene and a tree too deep for the walks over it;
// a node in two scenes is loaded twice.
TEST(ReadglTF, NodeTreesAreDisjointAndOfBoundedDepth) {
  const std::vector<MeshTree> twice = readNodes(R"([{"children": [1]}, {}])", R"([{"nodes": [0]}, {"nodes": [0]}])");
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_NE(twice[0]->children.at(0), twice[1]->children.at(0));

  EXPECT_EQ(depth(readNodes(chain(MAX_NODE_DEPTH), R"([{"nodes": [0]}])").at(0)), MAX_NODE_DEPTH);

  const std::string deep = "Cannot load a node tree deeper than 256 levels";
  struct Case {
    const char* what;
    std::string nodes, scenes, message;
  };
  const Case cases[] = {
      {"listed twice by one parent", R"([{"children": [1, 1]}, {}])", R"([{"nodes": [0]}])",
       "Cannot load a node graph in which node 1 has two parents"},
      {"child of two parents", R"([{"children": [2]}, {"children": [2]}, {}])", R"([{"nodes": [0, 1]}])",
       "Cannot load a node graph in which node 2 has two parents"},
      {"two parents, neither in a scene", R"([{}, {"children": [0]}, {"children": [0]}])", R"([{"nodes": [0]}])",
       "Cannot load a node graph in which node 0 has two parents"},
      {"a root listed twice", R"([{}, {}])", R"([{"nodes": [1, 0, 1]}])",
       "Cannot load a scene in which node 1 is listed twice"},
      {"one level too deep", chain(MAX_NODE_DEPTH + 1), R"([{"nodes": [0]}])", deep},
      {"a chain of 20,000", chain(20000), R"([{"nodes": [0]}])", deep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectError([&] { readNodes(c.nodes, c.scenes); }, "Exception", c.message);
  }
}

TEST(ReadglTF, RequiredMembersAndTheDebugLine) {
  Model m;
  const int64_t p = m.positions(3);
  const std::string mesh = R"("meshes": [{"name": "m", "primitives": [)" + primitive(p) + "]}]";
  auto read = [&](const std::string& members) { return m.read(members); };
  struct Case {
    std::string members;
    std::string key;
  };
  const Case cases[] = {
      {R"("scenes": [])", "materials"},
      {R"("materials": [])", "scenes"},
      {R"("materials": [], "scenes": [{}])", "nodes"},
      {R"("materials": [], "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}], "meshes": [{"primitives": []}])",
       "name"},
      {R"("materials": [], "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}], "meshes": [{"name": "m"}])",
       "primitives"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    ExpectError([&] { read(c.members); }, "KeyError", "key not found: " + c.key);
  }

  // The whole document, pretty-printed, when debug lines are let through.
  const std::string members = R"("materials": [], "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}], )" + mesh;
  std::vector<MeshTree> trees;
  const std::string log = test::CaptureLog(LogLevel::lvlDebug, [&] { trees = read(members); });
  EXPECT_EQ(log, "DEBUG Loading mesh: " + m.document(members).pretty(2) + "\n");
  EXPECT_EQ(toSeq(trees.at(0)).size(), 1u);
}

// >>bounds

// "[a, b, ...]" of n texts made by item.
std::string listOf(int n, const std::function<std::string(int)>& item) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i ? ", " : "") + item(i);
  return out + "]";
}

// `"k0": 0, "k1": 0, ...`: n members.
std::string membersOf(int n) {
  const std::string list = listOf(n, [](int i) { return "\"k" + std::to_string(i) + "\": 0"; });
  return list.substr(1, list.size() - 2);
}


// The members of a document whose n materials each have the texture of image i % images; image k
// is the given entry; one mesh has a primitive (over the positions p) per material.
std::string texturedMembers(int n, int images, const std::function<std::string(int)>& image, int64_t p) {
  return R"("images": )" + listOf(images, image) + R"(, "textures": )" +
         listOf(images, [](int i) { return R"({"source": )" + std::to_string(i) + "}"; }) + R"(, "materials": )" +
         listOf(n, [&](int i) {
           return R"({"name": "m)" + std::to_string(i) + R"(", "pbrMetallicRoughness": {"baseColorTexture": {"index": )" +
                  std::to_string(i % images) + "}}}";
         }) +
         R"(, "meshes": [{"name": "m", "primitives": )" +
         listOf(n, [&](int i) { return primitive(p, R"(, "material": )" + std::to_string(i)); }) +
         R"(}], "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}])";
}

// The picture of each leaf's material, in order.
std::vector<Image<RGBAPixel>> picturesOf(const std::vector<MeshTree>& trees) {
  std::vector<Image<RGBAPixel>> out;
  for (const MeshTree& leaf : trees.at(0)->children.at(0)->children)
    out.push_back(getValue<Texture>(leaf->mesh->material->attributes.at("baseTexture"), 0).colorImage());
  return out;
}

TEST(ReadglTF, MaterialsNamingOneImageShareItsPixels) {
  // 16 materials over one 2048 x 2048 picture (16 MiB of RGBA): decoded per material they would
  // take 256 MiB, eight times the bound.
  InitImageTypes();
  Model m;
  const int64_t p = m.positions(3);
  std::vector<uint8_t> rows;
  for (int y = 0; y < 2048; ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), 256, 0xF0);
  }
  const std::vector<uint8_t> png = test::Png({.width = 2048, .height = 2048, .bitDepth = 1, .colorType = 0, .rows = rows});
  m.views.push_back(R"({"buffer": 0, "byteOffset": )" + std::to_string(m.chunk.data.size()) + R"(, "byteLength": )" +
                    std::to_string(png.size()) + "}");
  m.chunk.raw(png);
  const std::string members = texturedMembers(
      16, 1, [](int) { return std::string(R"({"name": "skin", "mimeType": "image/png", "bufferView": 1})"); }, p);

  // CPU seconds of the read: measured 0.18-0.24 s unoptimised on a busy machine, 0.13 s under
  // AddressSanitizer.
  constexpr double READ_LIMIT_SECONDS = 1.25;
  std::vector<MeshTree> trees;
  const Measured measured = Measure([&] { trees = m.read(members, TEXTURED); });
  EXPECT_LT(measured.seconds, READ_LIMIT_SECONDS);
  const std::vector<MeshTree>& leaves = trees.at(0)->children.at(0)->children;
  ASSERT_EQ(leaves.size(), 16u);
  const std::vector<Image<RGBAPixel>> pictures = picturesOf(trees);
  EXPECT_EQ(pictures[0]->width, 2048u);
  for (const MeshTree& leaf : leaves) {
    EXPECT_EQ(pictures[&leaf - leaves.data()], pictures[0]);
    EXPECT_EQ(leaf->mesh->material->name, "m" + std::to_string(&leaf - leaves.data()));
  }

  VONDREL_SKIP_WITHOUT_ALLOCATION_METER();
  EXPECT_LT(measured.peakBytes, 40 * MiB);
}

// Image entries are decoded once per source: entries that name one buffer view, or views over the
// same bytes, share one picture. Entries over distinct views that hold the same picture followed by
// ever more bytes it ignores are distinct sources; each decode charges its bytes to the decode bound.
TEST(ReadglTF, ImagesOverOneSourceAreDecodedOnce) {
  InitImageTypes();
  const std::vector<uint8_t> pixel = {0, 10, 20, 30, 40};
  // A picture with a colour profile that inflates to 8 MiB (the reader leaves it out).
  const std::vector<uint8_t> png =
      test::Png({.rows = pixel, .profiles = {test::ProfileChunkData(std::vector<uint8_t>(8 * MiB, 0x11))}});
  Model m;
  const int64_t p = m.positions(3);
  const std::string range = R"(, "byteOffset": )" + std::to_string(m.chunk.data.size()) + R"(, "byteLength": )" +
                            std::to_string(png.size()) + "}";
  m.views.push_back(R"({"buffer": 0)" + range);
  m.views.push_back(R"({"buffer": 0)" + range);
  m.chunk.raw(png);
  const std::string aliased = texturedMembers(
      100, 100,
      [](int i) {
        return R"({"name": "s", "mimeType": "image/png", "bufferView": )" + std::to_string(1 + i % 2) + "}";
      },
      p);
  EXPECT_LT(Glb({.json = m.document(aliased).dump(), .binary = m.chunk.data}).size(), 1024 * 1024u);

  // CPU seconds of each read: measured 0.013 s (aliased) and 0.036 s (refused) unoptimised, 0.019 s
  // and 0.065 s under AddressSanitizer; with a decode per entry, each inflating its profile, the
  // aliased read took 1.6 s unoptimised.
  constexpr double READ_LIMIT_SECONDS = 0.25 * test::SANITIZER_SLOWDOWN;
  std::vector<MeshTree> trees;
  const double seconds = test::CpuSecondsOf([&] { trees = m.read(aliased, TEXTURED); });
  EXPECT_LT(seconds, READ_LIMIT_SECONDS);
  const std::vector<Image<RGBAPixel>> pictures = picturesOf(trees);
  ASSERT_EQ(pictures.size(), 100u);
  EXPECT_EQ(pictures[0]->imagedata, (std::vector<RGBAPixel>{{10, 20, 30, 40}}));
  for (const Image<RGBAPixel>& picture : pictures) EXPECT_EQ(picture, pictures[0]);

  // A small picture and 900 KB it ignores: 120 views that end one byte apart take 120 decodes of
  // nearly 1 MB each, past the decode bound.
  Model padded;
  const int64_t q = padded.positions(3);
  const std::vector<uint8_t> small = test::Png({.rows = pixel});
  const size_t start = padded.chunk.data.size();
  padded.chunk.raw(small).zeros(900 * 1024);
  const size_t longest = padded.chunk.data.size() - start;
  for (int k = 0; k < 120; ++k)
    padded.views.push_back(R"({"buffer": 0, "byteOffset": )" + std::to_string(start) + R"(, "byteLength": )" +
                           std::to_string(longest - k) + "}");
  const std::string distinct = texturedMembers(
      120, 120,
      [](int i) { return R"({"name": "s", "mimeType": "image/png", "bufferView": )" + std::to_string(1 + i) + "}"; }, q);
  const double refusedSeconds = test::CpuSecondsOf([&] {
    ExpectError([&] { padded.read(distinct, TEXTURED); }, "Exception",
                "Cannot load a model whose images take more than 100663296 bytes to decode");
  });
  EXPECT_LT(refusedSeconds, READ_LIMIT_SECONDS);
}

// Every node that names a mesh gets meshes of its own, so one accessor under many nodes, or one tree
// in many scenes, multiplies; what one read keeps is bounded, and objects of many members (whose
// every use walks them) are refused.
TEST(ReadglTF, WhatOneReadKeepsIsBounded) {
  Model m;
  const int64_t medium = m.positions(5461);  // 65,532 bytes
  auto meshOf = [](int64_t accessor) {
    return R"("meshes": [{"name": "m", "primitives": [)" + primitive(accessor) + "]}]";
  };
  auto nodesOver = [](int n) { return R"("nodes": )" + listOf(n, [](int) { return std::string(R"({"mesh": 0})"); }); };
  auto roots = [](int n) { return R"("scenes": [{"nodes": )" + listOf(n, [](int i) { return std::to_string(i); }) + "}]"; };

  // Within the bound each node has its own copy of the mesh.
  const std::vector<MeshTree> copies = m.read(R"("materials": [], )" + meshOf(medium) + ", " + nodesOver(100) + ", " + roots(100));
  const std::vector<Mesh> meshes = toSeq(copies.at(0));
  ASSERT_EQ(meshes.size(), 100u);
  EXPECT_NE(&GetAttribute<Vec3f>(*meshes[0], "position"), &GetAttribute<Vec3f>(*meshes[1], "position"));

  const std::string bound = "Cannot load a model whose meshes and images take more than 33554432 bytes";
  struct Case {
    const char* what;
    std::string members;
    std::string message;
  };
  const Case cases[] = {
      {"one 64 KiB mesh under 1,000 nodes", meshOf(medium) + ", " + nodesOver(1000) + ", " + roots(1000), bound},
      {"one tree in 2,000 scenes",
       meshOf(medium) + R"(, "nodes": [{"mesh": 0}], "scenes": )" +
           listOf(2000, [](int) { return std::string(R"({"nodes": [0]})"); }),
       bound},
      {"a document of 65 members", membersOf(60) + R"(, "scenes": [])",
       "Cannot load a model in which the document has more than 64 members"},
      {"a node of 65 members", R"("nodes": [{}, {)" + membersOf(65) + R"(}], "scenes": [])",
       "Cannot load a model in which nodes[1] has more than 64 members"},
      {"a primitive of 65 members",
       R"("meshes": [{"name": "m", "primitives": [{}, {)" + membersOf(65) + R"(}]}], "scenes": [])",
       "Cannot load a model in which meshes[0].primitives[1] has more than 64 members"},
      {"a primitive of 65 attributes",
       R"("meshes": [{"name": "m", "primitives": [{"attributes": {)" + membersOf(65) + R"(}}]}], "scenes": [])",
       "Cannot load a model in which meshes[0].primitives[0].attributes has more than 64 members"},
  };
  // CPU seconds of each refusal: measured at most 0.31-0.58 s unoptimised on a busy machine (1,000
  // nodes), 0.56 s under AddressSanitizer. Without the output bound the first two cases are read whole in 1.2-1.5 s: the message,
  // not the time, catches that.
  constexpr double REFUSAL_LIMIT_SECONDS = 3.0;
  std::vector<uint64_t> peaks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string members = R"("materials": [], )" + c.members;
    EXPECT_LT(m.document(members).dump().size(), 1024 * 1024u);
    const Measured refused = Measure([&] { ExpectError([&] { m.read(members); }, "Exception", c.message); });
    EXPECT_LT(refused.seconds, REFUSAL_LIMIT_SECONDS);
    peaks.push_back(refused.peakBytes);
  }

  // Small meshes are bounded by their share: 600 nodes over a one-vertex mesh take more than 1 MiB.
  Model tiny;
  const Json doc = tiny.document(meshOf(tiny.positions(1)) + ", " + nodesOver(600) + ", " + roots(600));
  ModelBudget budget(1 << 20);
  ExpectError([&] { loadMeshTree(doc, doc["scenes"][int64_t{0}], {}, tiny.chunk.data, budget); }, "Exception",
              "Cannot load a model whose meshes and images take more than 1048576 bytes");

  VONDREL_SKIP_WITHOUT_ALLOCATION_METER();
  for (size_t i = 0; i < peaks.size(); ++i) EXPECT_LT(peaks[i], 48 * MiB) << cases[i].what;
}

}  // namespace
}  // namespace vondrel
