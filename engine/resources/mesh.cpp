// The model reader's upper half: the order of the whole read, primitives into meshes, nodes into
// tree nodes, scenes into trees, and the flip of the vertical axis.
#include "resources/mesh.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/matrix.hpp"
#include "resources/gltf_container.hpp"
#include "resources/gltf_material.hpp"

namespace vondrel {

namespace {

// glTF's y points up, the engine's down.
constexpr Mat4 FLIP_Y = Scale(1, -1, 1);

constexpr int64_t TRIANGLES_MODE = 4;
// Index accessors of more values than this get 32-bit indices.
constexpr int64_t MAX_SMALL_INDEX_COUNT = 65534;

// The elements of a JSON array; any other value is refused with the reader's wrong-kind error.
JsonElements arrayElements(const Json& value) {
  if (!value.isArray()) value[int64_t{0}];
  return value.elements();
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

float floatAt(const Json& array, int64_t i) { return static_cast<float>(array[i].getFloat()); }

// The rotation of the unit quaternion (x, y, z, w), for column vectors.
Mat4 quaternionMatrix(float x, float y, float z, float w) {
  const float xx = x * x, yy = y * y, zz = z * z;
  const float xy = x * y, xz = x * z, yz = y * z;
  const float wx = w * x, wy = w * y, wz = w * z;
  return {{1 - 2 * (yy + zz), 2 * (xy - wz), 2 * (xz + wy), 0,  //
           2 * (xy + wz), 1 - 2 * (xx + zz), 2 * (yz - wx), 0,  //
           2 * (xz - wy), 2 * (yz + wx), 1 - 2 * (xx + yy), 0,  //
           0, 0, 0, 1}};
}

// The node's local transform: its column-major "matrix", else translation × rotation × scale.
Mat4 localTransform(const Json& node) {
  if (node.hasKey("matrix")) {
    const Json numbers = node["matrix"];
    Mat4 m;  // zeros: a short array leaves the rest 0
    int64_t k = 0;
    for (Json number : arrayElements(numbers)) {
      if (k >= 16) RaiseIndexError(k / 4, 0, 3);  // a fifth column
      m(k % 4, k / 4) = static_cast<float>(number.getFloat());
      ++k;
    }
    return m;
  }
  Mat4 t = Unit4, r = Unit4, s = Unit4;
  if (node.hasKey("translation")) {
    const Json v = node["translation"];
    t = Translate(floatAt(v, 0), floatAt(v, 1), floatAt(v, 2));
  }
  if (node.hasKey("rotation")) {
    const Json q = node["rotation"];
    r = quaternionMatrix(floatAt(q, 0), floatAt(q, 1), floatAt(q, 2), floatAt(q, 3));
  }
  if (node.hasKey("scale")) {
    const Json v = node["scale"];
    s = Scale(floatAt(v, 0), floatAt(v, 1), floatAt(v, 2));
  }
  return t * r * s;
}

// Every three index values become one triangle of the mesh, read in place from the accessor's
// list; one or two values left at the end are dropped.
template <class Index>
void appendTriangles(MeshObject& mesh, const std::vector<Index>& indices, ModelBudget& budget) {
  // An index past the vertices would make the GPU read outside the vertex buffers.
  for (Index i : indices) {
    if (int64_t{i} >= mesh.vertexCount)
      RaiseException("Vertex index " + std::to_string(i) + " of mesh '" + mesh.name + "' is not below its " +
                     std::to_string(mesh.vertexCount) + " vertices");
  }
  // Few indices may still name vertices beyond 65535: 16 bits would cut them.
  if (mesh.indexType == MeshIndexType::Small && !indices.empty() &&
      *std::max_element(indices.begin(), indices.end()) > UINT16_MAX)
    mesh.indexType = MeshIndexType::Big;
  const size_t triangles = indices.size() / 3;
  if (mesh.indexType == MeshIndexType::Small) {
    budget.charge(triangles * sizeof(SmallTriangle));
    mesh.smallIndices().reserve(triangles);
  } else {
    budget.charge(triangles * sizeof(BigTriangle));
    mesh.bigIndices().reserve(triangles);
  }
  for (size_t k = 0; k < triangles * 3; k += 3) AppendIndicesData(mesh, indices[k], indices[k + 1], indices[k + 2]);
}

struct ModelContext {
  const Json& document;
  const std::vector<MaterialData>& materials;
  std::span<const uint8_t> binaryChunk;
  ModelBudget& budget;
};

// A tree node without mesh and with the identity transform, charged to the budget.
MeshTree newTreeNode(ModelBudget& budget) {
  budget.charge(TREE_NODE_SHARE_BYTES);
  return std::make_shared<MeshTreeNode>();
}

// glTF nodes form disjoint trees: no node is the child of two parents (or twice of one). Checked once
// per document, before any walk: a node listed twice would be loaded once per path, and N such
// nodes in a row make 2^N paths.
void checkSingleParents(const Json& document) {
  if (!document.hasKey("nodes")) return;
  const Json nodes = document["nodes"];
  const int64_t count = static_cast<int64_t>(nodes.len());
  std::vector<bool> hasParent(static_cast<size_t>(count), false);
  for (Json node : nodes.elements()) {
    if (!node.hasKey("children") || !node["children"].isArray()) continue;  // the walk reports these
    for (Json child : node["children"].elements()) {
      const int64_t index = child.getInt();
      if (index < 0 || index >= count) continue;  // the walk raises the index error when it gets there
      if (hasParent[static_cast<size_t>(index)])
        RaiseException("Cannot load a node graph in which node " + std::to_string(index) + " has two parents");
      hasParent[static_cast<size_t>(index)] = true;
    }
  }
}

// Refuses an object of more than MAX_OBJECT_MEMBERS members among those the read looks members up in.
void checkMemberCounts(const Json& document) {
  auto check = [](const Json& object, const std::string& where) {
    if (object.isObject() && object.len() > MAX_OBJECT_MEMBERS)
      RaiseException("Cannot load a model in which " + where + " has more than " +
                     std::to_string(MAX_OBJECT_MEMBERS) + " members");
  };
  check(document, "the document");
  for (const char* array : {"scenes", "nodes", "meshes", "accessors", "bufferViews", "images", "textures", "samplers",
                            "materials"}) {
    if (!document.hasKey(array) || !document[array].isArray()) continue;  // the read reports these
    int64_t i = 0;
    for (Json element : document[array].elements()) {
      const std::string where = std::string(array) + "[" + std::to_string(i++) + "]";
      check(element, where);
      if (!element.isObject() || !element.hasKey("primitives") || !element["primitives"].isArray()) continue;
      int64_t k = 0;
      for (Json primitive : element["primitives"].elements()) {
        const std::string at = where + ".primitives[" + std::to_string(k++) + "]";
        check(primitive, at);
        // A mesh finds each new attribute's name among those it has: many would make that quadratic.
        if (primitive.isObject() && primitive.hasKey("attributes")) check(primitive["attributes"], at + ".attributes");
      }
    }
  }
}

// `path` holds the node indices from the scene down to this node, so that a cycle in the node graph
// (not valid glTF) is refused instead of followed without end, and a tree deeper than MAX_NODE_DEPTH
// is refused before the walks over it (here, in the transforms, in the renderer) exhaust the stack.
MeshTree loadNodeOnPath(const ModelContext& model, const Json& node, std::vector<int64_t>& path) {
  if (path.size() > MAX_NODE_DEPTH)
    RaiseException("Cannot load a node tree deeper than " + std::to_string(MAX_NODE_DEPTH) + " levels");
  MeshTree tree = newTreeNode(model.budget);
  if (node.hasKey("mesh")) {
    const Json mesh = model.document["meshes"][node["mesh"].getInt()];
    const std::string name = mesh["name"].getStr();
    for (Json primitive : arrayElements(mesh["primitives"])) {
      MeshTree leaf = newTreeNode(model.budget);
      leaf->mesh = loadMesh(name, model.document, primitive, model.materials, model.binaryChunk, model.budget);
      tree->children.push_back(std::move(leaf));
    }
  }
  tree->transform = FLIP_Y * localTransform(node);
  if (node.hasKey("children")) {
    for (Json child : arrayElements(node["children"])) {
      const int64_t index = child.getInt();
      if (std::find(path.begin(), path.end(), index) != path.end())
        RaiseException("Cannot load a node graph with a cycle: node " + std::to_string(index) +
                       " is its own descendant");
      const Json childNode = model.document["nodes"][index];
      path.push_back(index);
      tree->children.push_back(loadNodeOnPath(model, childNode, path));
      path.pop_back();
    }
  }
  return tree;
}

}  // namespace

// >>reader

std::vector<MeshTree> ReadglTF(Stream& stream, const MaterialType& materialType) {
  const glTFData data = ReadglTFContainer(stream);
  const Json& document = data.structuredContent;
  if (LogEnabled(LogLevel::lvlDebug)) LogDebug("Loading mesh: ", document.pretty(2));
  checkMemberCounts(document);
  checkSingleParents(document);

  ModelBudget budget;
  glTFImages images(document, data.binaryBufferData, budget);
  std::vector<MaterialData> materials;
  for (Json material : arrayElements(document["materials"])) {
    budget.charge(MATERIAL_SHARE_BYTES);
    materials.push_back(loadMaterial(document, material, materialType, images));
  }

  std::vector<MeshTree> trees;
  for (Json scene : arrayElements(document["scenes"]))
    trees.push_back(loadMeshTree(document, scene, materials, data.binaryBufferData, budget));
  return trees;
}

// >>scenes and nodes

MeshTree loadMeshTree(const Json& document, const Json& scene, const std::vector<MaterialData>& materials,
                      std::span<const uint8_t> binaryChunk, ModelBudget& budget) {
  const ModelContext model{document, materials, binaryChunk, budget};
  MeshTree root = newTreeNode(budget);
  std::vector<int64_t> path;
  std::set<int64_t> roots;
  for (Json index : arrayElements(scene["nodes"])) {
    // glTF lists each root once; a node listed N times would be loaded N times over.
    if (!roots.insert(index.getInt()).second)
      RaiseException("Cannot load a scene in which node " + std::to_string(index.getInt()) + " is listed twice");
    path.assign(1, index.getInt());
    root->children.push_back(loadNodeOnPath(model, document["nodes"][index.getInt()], path));
  }
  updateTransforms(root, Unit4);
  return root;
}

MeshTree loadNode(const Json& document, const Json& node, const std::vector<MaterialData>& materials,
                  std::span<const uint8_t> binaryChunk, ModelBudget& budget) {
  const ModelContext model{document, materials, binaryChunk, budget};
  std::vector<int64_t> path;
  return loadNodeOnPath(model, node, path);
}

// >>primitives

Mesh loadMesh(const std::string& name, const Json& document, const Json& primitive,
              const std::vector<MaterialData>& materials, std::span<const uint8_t> binaryChunk,
              ModelBudget& budget) {
  if (primitive.hasKey("mode") && primitive["mode"].getInt() != TRIANGLES_MODE)
    RaiseException("Currently only TRIANGLE mode is supported for geometry mode");

  budget.charge(MESH_SHARE_BYTES + name.size());
  auto result = std::make_shared<MeshObject>();
  result->name = name;
  if (primitive.hasKey("indices")) {
    const int64_t count = document["accessors"][primitive["indices"].getInt()]["count"].getInt();
    result->indexType = count <= MAX_SMALL_INDEX_COUNT ? MeshIndexType::Small : MeshIndexType::Big;
  }
  result->instanceTransforms = {Unit4};

  for (auto [attribute, accessorIndex] : primitive["attributes"].members()) {
    budget.charge(ATTRIBUTE_SHARE_BYTES + attribute.size());
    const DataList data =
        getAccessorData(document, document["accessors"][accessorIndex.getInt()], binaryChunk, budget);
    if (result->vertexCount == 0)
      result->vertexCount = data.len;
    else
      Assert(data.len == result->vertexCount, {"mesh", 112, 7}, "data.len == result.vertexCount");
    InitVertexAttribute(*result, asciiLower(attribute), data);
  }

  if (primitive.hasKey("material")) {
    const int64_t index = primitive["material"].getInt();
    if (index < 0 || index >= static_cast<int64_t>(materials.size())) {
      if (materials.empty()) RaiseIndexEmpty();
      RaiseIndexError(index, 0, static_cast<int64_t>(materials.size()) - 1);
    }
    result->material = materials[static_cast<size_t>(index)];
  } else {
    result->material = InitMaterialData(EMPTY_MATERIAL);
  }

  if (primitive.hasKey("indices")) {
    Assert(result->indexType != MeshIndexType::None, {"mesh", 124, 5}, "result[].indexType != None");
    const DataList data =
        getAccessorData(document, document["accessors"][primitive["indices"].getInt()], binaryChunk, budget);
    if (data.theType == DataType::UInt16)
      appendTriangles(*result, getValues<uint16_t>(data), budget);
    else if (data.theType == DataType::UInt32)
      appendTriangles(*result, getValues<uint32_t>(data), budget);
    else
      RaiseException("Unsupported index data type: " + std::string(toString(data.theType)));
  }

  Transform(*result, "position", FLIP_Y);
  return result;
}

}  // namespace vondrel
