// Meshes: construction, the material setter, attributes and their change tracking, the instance
// transform cache, index data, texts; the shape constructors; trees, merging, non-indexed copies.
#include "mesh.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/color.hpp"
#include "core/strformat.hpp"

namespace vondrel {

namespace {

// The largest vertex count that 16-bit indices can address.
constexpr int64_t MAX_SMALL_VERTICES = 65535;

// The message embeds the whole toString of the mesh, so it lists the names of the vertex and
// instance attributes the mesh does have.
[[noreturn]] void raiseNotDefined(std::string_view attribute, const MeshObject& mesh) {
  RaiseException("Attribute " + std::string(attribute) + " is not defined for mesh " + toString(mesh));
}

// Reports the accessor that was called together with the tag the mesh actually carries, for
// example tinyIndices on a Small mesh.
[[noreturn]] void raiseIndexField(const char* field, MeshIndexType tag) {
  RaiseFieldError(field, "MeshObject", "indexType", toString(tag));
}

// ["a", "b"]
std::string nameList(const NamedTable<DataList>& table) {
  // Lists the names in the table's iteration order. An empty table gives "[]".
  std::string out = "[";
  bool first = true;
  for (const auto& entry : table) {
    if (!first) out += ", ";
    first = false;
    out += '"';
    out += entry.first;
    out += '"';
  }
  out += ']';
  return out;
}

// Calls f with the index list of an indexed mesh; does nothing for None.
template <class MeshRef, class F>
void withIndices(MeshRef& mesh, F&& f) {
  // Each case calls the accessor that matches the tag, so the tag check inside it always passes. f
  // receives a vector of a different triangle type in each case and must therefore accept any of
  // them (a generic lambda).
  switch (mesh.indexType) {
    case MeshIndexType::None:
      break;
    case MeshIndexType::Tiny:
      f(mesh.tinyIndices());
      break;
    case MeshIndexType::Small:
      f(mesh.smallIndices());
      break;
    case MeshIndexType::Big:
      f(mesh.bigIndices());
      break;
  }
}

// Gives a mesh with 16-bit indices and a single identity instance, but no attributes and no
// material. The shape builders add their attributes before SetMaterial, whose vertex checks need
// them.
Mesh newShape(std::string name, int64_t vertexCount) {
  auto mesh = std::make_shared<MeshObject>();
  mesh->name = std::move(name);
  mesh->vertexCount = vertexCount;
  mesh->indexType = MeshIndexType::Small;
  mesh->transform = Unit4;
  mesh->instanceTransforms = {Unit4};
  return mesh;
}

// Every call, whatever the prefix, reads and advances the same counter. A rect made right after a
// grid gets the next number, for example "grid-4" followed by "rect-5".
std::string countedName(const char* prefix) {
  std::string name = prefix + std::to_string(instanceCounter);
  instanceCounter += 1;
  return name;
}

// 2 pi divided by the segment count taken as float32, in double precision.
double angleStep(int nSegments) { return 6.283185307179586 / static_cast<double>(static_cast<float>(nSegments)); }

// Allows at most 65533 segments. Those make 65535 vertices (centre, start point and one per
// segment), whose highest index, 65534, still fits in 16 bits.
void checkCircleSegments(int nSegments) {
  // Beyond this the vertex count and the 16-bit indices of the rim would wrap around.
  if (nSegments > MAX_SMALL_VERTICES - 2)
    RaiseException("A circle of " + std::to_string(nSegments) + " segments needs more than " +
                   std::to_string(MAX_SMALL_VERTICES) + " vertices, too many for 16-bit indices");
}

}  // namespace

// >>index lists

std::vector<TinyTriangle>& MeshObject::tinyIndices() {
  // Every accessor, the const ones included, raises unless indexType already names its list.
  // indexType must therefore be set before the list is first touched.
  if (indexType != MeshIndexType::Tiny) raiseIndexField("tinyIndices", indexType);
  return tinyIndices_;
}
const std::vector<TinyTriangle>& MeshObject::tinyIndices() const {
  if (indexType != MeshIndexType::Tiny) raiseIndexField("tinyIndices", indexType);
  return tinyIndices_;
}
std::vector<SmallTriangle>& MeshObject::smallIndices() {
  if (indexType != MeshIndexType::Small) raiseIndexField("smallIndices", indexType);
  return smallIndices_;
}
const std::vector<SmallTriangle>& MeshObject::smallIndices() const {
  if (indexType != MeshIndexType::Small) raiseIndexField("smallIndices", indexType);
  return smallIndices_;
}
std::vector<BigTriangle>& MeshObject::bigIndices() {
  if (indexType != MeshIndexType::Big) raiseIndexField("bigIndices", indexType);
  return bigIndices_;
}
const std::vector<BigTriangle>& MeshObject::bigIndices() const {
  if (indexType != MeshIndexType::Big) raiseIndexField("bigIndices", indexType);
  return bigIndices_;
}

// >>construction

Mesh NewMesh(const std::vector<Vec3f>& positions, const std::vector<SmallTriangle>& indices,
             const std::vector<Vec4f>& colors, const std::vector<Vec2f>& uvs, const Mat4& transform,
             const std::vector<Mat4>& instanceTransforms, const MaterialData& material, bool autoResize,
             std::string name) {
  // Colors and uvs are optional. When given, they need one entry per position.
  Assert(colors.empty() || colors.size() == positions.size(), {"mesh", 146, 3},
         "colors.len == 0 or colors.len == positions.len");
  Assert(uvs.empty() || uvs.size() == positions.size(), {"mesh", 147, 3}, "uvs.len == 0 or uvs.len == positions.len");
  // An unnamed mesh takes the next shared counter value, for example "mesh-7".
  if (name.empty()) name = countedName("mesh-");

  const auto vertexCount = static_cast<int64_t>(positions.size());
  MeshIndexType indexType = MeshIndexType::None;
  // Without indices the mesh is non-indexed, whatever autoResize says. With autoResize, 65534
  // vertices or fewer get 16-bit indices and 65535 or more get 32-bit ones; without it, indices
  // are always 32-bit.
  if (!indices.empty()) {
    if (!autoResize)
      indexType = MeshIndexType::Big;
    else
      indexType = vertexCount <= MAX_SMALL_VERTICES - 1 ? MeshIndexType::Small : MeshIndexType::Big;
  }

  auto mesh = std::make_shared<MeshObject>();
  mesh->name = std::move(name);
  mesh->vertexCount = vertexCount;
  mesh->indexType = indexType;
  mesh->transform = transform;
  mesh->instanceTransforms = instanceTransforms;

  // Attributes go in before SetMaterial at the end, whose check looks for them in vertexData.
  InitVertexAttribute(*mesh, "position", positions);
  if (!colors.empty()) InitVertexAttribute(*mesh, "color", colors);
  if (!uvs.empty()) InitVertexAttribute(*mesh, "uv", uvs);

  // Every index is checked before any is stored, so one out-of-range index raises and no mesh is
  // returned.
  for (const SmallTriangle& i : indices) {
    Assert(int64_t{i[0]} < vertexCount, {"mesh", 176, 5}, "int(i[0]) < result[].vertexCount");
    Assert(int64_t{i[1]} < vertexCount, {"mesh", 177, 5}, "int(i[1]) < result[].vertexCount");
    Assert(int64_t{i[2]} < vertexCount, {"mesh", 178, 5}, "int(i[2]) < result[].vertexCount");
  }
  if (indexType == MeshIndexType::Small) {
    mesh->smallIndices() = indices;
  } else if (indexType == MeshIndexType::Big) {
    auto& big = mesh->bigIndices();
    big.reserve(indices.size());
    // Each 16-bit index is widened to 32 bits unchanged.
    for (const SmallTriangle& i : indices) big.push_back({i[0], i[1], i[2]});
  }

  SetMaterial(*mesh, material);
  return mesh;
}

Mesh NewMesh(const std::vector<Vec3f>& positions, const std::vector<Vec4f>& colors, const std::vector<Vec2f>& uvs,
             const Mat4& transform, const std::vector<Mat4>& instanceTransforms, const MaterialData& material,
             std::string name) {
  return NewMesh(positions, {}, colors, uvs, transform, instanceTransforms, material, true, std::move(name));
}

void SetMaterial(MeshObject& mesh, const MaterialData& material) {
  // A null material raises before any check, and the mesh keeps whatever material it had.
  if (!material) RaiseException("Mesh '" + mesh.name + "' cannot take a material that is nil");
  const MaterialType& type = material->theType;
  // Every vertex attribute the type declares must exist with the same DataType. Attributes the
  // mesh has beyond those are allowed.
  for (const auto& [name, theType] : type.vertexAttributes) {
    const DataList* have = mesh.vertexData.find(name);
    if (have == nullptr)
      RaiseAssertion({"mesh", 51, 7}, "false",
                     "Mesh '" + mesh.name + "' is missing required vertex attribute '" + name + ": " +
                         std::string(toString(theType)) + "' for " + type.name);
    if (have->theType != theType)
      RaiseAssertion({"mesh", 49, 7}, "mesh.vertexData[name].theType == theType",
                     type.name + " expected vertex attribute '" + name + "' to be '" + std::string(toString(theType)) +
                         "' but it is " + std::string(toString(have->theType)));
  }
  for (const auto& [name, theType] : type.instanceAttributes) {
    // These two are skipped even if the type declares them with a DataType the mesh would not
    // match.
    if (name == "transform" || name == "materialIndex") continue;  // the renderer adds these
    const DataList* have = mesh.instanceData.find(name);
    if (have == nullptr)
      RaiseAssertion({"mesh", 58, 7}, "false",
                     "Mesh '" + mesh.name + "' is missing required instance attribute '" + name + ": " +
                         std::string(toString(theType)) + "' for " + type.name);
    if (have->theType != theType)
      RaiseAssertion({"mesh", 56, 7}, "mesh.instanceData[name].theType == theType",
                     type.name + " expected instance attribute '" + name + "' to be '" +
                         std::string(toString(theType)) + "' but it is " + std::string(toString(have->theType)));
  }
  // Assigned only after every check has passed. A failing check leaves the previous material in
  // place.
  mesh.material = material;
}

// >>attributes

namespace detail {

// A name may exist in only one of the two tables. line only sets the location reported by the
// assertion.
void checkNewAttribute(const MeshObject& mesh, const std::string& attribute, int line) {
  if (mesh.vertexData.contains(attribute) || mesh.instanceData.contains(attribute))
    RaiseAssertion({"mesh", line, 3},
                   "not mesh.vertexData.contains(attribute) and\n    not mesh.instanceData.contains(attribute)");
}

// vertexData is searched before instanceData. An unknown name raises instead of returning.
DataList& attributeList(MeshObject& mesh, std::string_view attribute) {
  if (DataList* list = mesh.vertexData.find(attribute)) return *list;
  if (DataList* list = mesh.instanceData.find(attribute)) return *list;
  raiseNotDefined(attribute, mesh);
}

const DataList& attributeList(const MeshObject& mesh, std::string_view attribute) {
  if (const DataList* list = mesh.vertexData.find(attribute)) return *list;
  if (const DataList* list = mesh.instanceData.find(attribute)) return *list;
  raiseNotDefined(attribute, mesh);
}

// A whole write must match the table's length: vertexCount for a vertex attribute, InstanceCount
// for an instance one. With 3 instances an instance write of 2 values raises.
DataList& wholeWriteTarget(MeshObject& mesh, const std::string& attribute, int64_t count) {
  if (DataList* list = mesh.vertexData.find(attribute)) {
    if (count != mesh.vertexCount) RaiseAssertion({"mesh", 302, 5}, "data.len == mesh.vertexCount");
    return *list;
  }
  if (DataList* list = mesh.instanceData.find(attribute)) {
    if (count != InstanceCount(mesh)) RaiseAssertion({"mesh", 305, 5}, "data.len == mesh.InstanceCount");
    return *list;
  }
  raiseNotDefined(attribute, mesh);
}

// The index is checked against the list's current len, not against vertexCount or InstanceCount.
DataList& elementWriteTarget(MeshObject& mesh, const std::string& attribute, int64_t i) {
  if (DataList* list = mesh.vertexData.find(attribute)) {
    if (!(i < list->len)) RaiseAssertion({"mesh", 314, 5}, "i < mesh.vertexData[attribute].len");
    return *list;
  }
  if (DataList* list = mesh.instanceData.find(attribute)) {
    if (!(i < list->len)) RaiseAssertion({"mesh", 317, 5}, "i < mesh.instanceData[attribute].len");
    return *list;
  }
  raiseNotDefined(attribute, mesh);
}

}  // namespace detail

void InitVertexAttribute(MeshObject& mesh, const std::string& attribute, const DataList& value) {
  detail::checkNewAttribute(mesh, attribute, 114);
  mesh.vertexData.set(attribute, value);
}

// Starts from an empty list of the type and then lengthens it to vertexCount, giving one slot per
// existing vertex.
void InitVertexAttribute(MeshObject& mesh, const std::string& attribute, DataType theType) {
  detail::checkNewAttribute(mesh, attribute, 110);
  DataList& list = mesh.vertexData.set(attribute, InitDataList(theType, 0));
  SetLen(list, mesh.vertexCount);
}

// The renamed list stays in the table it was found in. An unknown old name raises even when both
// names are equal.
void RenameAttribute(MeshObject& mesh, const std::string& oldName, const std::string& newName) {
  NamedTable<DataList>* table = mesh.vertexData.contains(oldName)     ? &mesh.vertexData
                                : mesh.instanceData.contains(oldName) ? &mesh.instanceData
                                                                      : nullptr;
  if (table == nullptr) raiseNotDefined(oldName, mesh);
  if (oldName == newName) return;
  // The list is copied out before the entry is erased, since erasing destroys the stored entry.
  DataList list = table->at(oldName);
  table->erase(oldName);
  table->set(newName, std::move(list));
}

void Transform(MeshObject& mesh, const std::string& attribute, const Mat4& matrix) {
  // The attribute must hold Vec3f values. Each value is replaced by matrix * value in place.
  std::vector<Vec3f>& values = getValues<Vec3f>(detail::attributeList(mesh, attribute));
  for (Vec3f& v : values) v = matrix * v;
  // Appended without looking, unlike the data writes: a repeated name only repeats an upload.
  mesh.dirtyAttributes.push_back(attribute);
}

std::vector<std::string> VertexAttributes(const MeshObject& mesh) { return mesh.vertexData.keys(); }

std::vector<std::string> InstanceAttributes(const MeshObject& mesh) { return mesh.instanceData.keys(); }

// Vertex attribute names come first, then instance attribute names.
std::vector<std::string> Attributes(const MeshObject& mesh) {
  std::vector<std::string> names = mesh.vertexData.keys();
  for (const auto& entry : mesh.instanceData) names.push_back(entry.first);
  return names;
}

// The byte size of the whole list. An unknown name gives 0 rather than raising.
uint64_t AttributeSize(const MeshObject& mesh, std::string_view attribute) {
  if (const DataList* list = mesh.vertexData.find(attribute)) return Size(*list);
  if (const DataList* list = mesh.instanceData.find(attribute)) return Size(*list);
  return 0;
}

// Element size times count, whatever the list's current length. For a Mat4F32 attribute and a
// count of 3 this is 3 * Size(Mat4F32). An unknown name or a count of 0 or less gives 0.
uint64_t AttributeSize(const MeshObject& mesh, std::string_view attribute, int64_t count) {
  const DataList* list = mesh.vertexData.find(attribute);
  if (list == nullptr) list = mesh.instanceData.find(attribute);
  if (list == nullptr || count <= 0) return 0;
  return Size(list->theType) * static_cast<uint64_t>(count);
}

// Vertex attributes count in full. Instance attributes are capped at the active instances: with 10
// instances of which 4 are active, at most 4 elements' worth.
uint64_t ActiveAttributeSize(const MeshObject& mesh, std::string_view attribute) {
  const uint64_t size = AttributeSize(mesh, attribute);
  if (mesh.vertexData.contains(attribute)) return size;
  return std::min(size, AttributeSize(mesh, attribute, ActiveInstanceCount(mesh)));
}

// Raises for an unknown name, as attributeList does.
const void* GetPointer(const MeshObject& mesh, std::string_view attribute) {
  return GetPointer(detail::attributeList(mesh, attribute));
}

std::vector<std::string> DirtyAttributes(const MeshObject& mesh) { return mesh.dirtyAttributes; }

void ClearDirtyAttributes(MeshObject& mesh) { mesh.dirtyAttributes.clear(); }

void UpdateInstanceTransforms(MeshObject& mesh, const std::string& attribute) {
  const size_t n = mesh.instanceTransforms.size();
  // One pass works out each active instance's transform and compares it with the cache, which is
  // rewritten in place: meshes that move every frame (particles) would otherwise pay twice and allocate
  // every frame. The others are neither uploaded nor drawn, and get theirs once active again. Mat4's
  // == compares the floats, under which a NaN never equals anything.
  const auto active = static_cast<size_t>(ActiveInstanceCount(mesh));
  // When the cache length no longer matches the instance count, new slots start as default Mat4s,
  // and the attribute is rewritten in full further down.
  const bool resized = mesh.transformCache.size() != n;
  mesh.transformCache.resize(n);
  // When the attribute holds the cache's values already, only the changed ones are written into it.
  DataList* list = resized ? nullptr : mesh.instanceData.find(attribute);
  // Writing in place needs the attribute to exist as Mat4F32 with exactly one element per
  // instance. Otherwise the changed transforms reach it only through the full write.
  Mat4* inPlace = list != nullptr && list->theType == DataType::Mat4F32 && list->len == static_cast<int64_t>(n)
                      ? getValues<Mat4>(*list).data()
                      : nullptr;
  bool changed = resized;
  for (size_t i = 0; i < active; ++i) {
    // With applyMeshTransformToInstances the mesh transform is applied on the left: mesh.transform
    // * instanceTransforms[i].
    const Mat4 next =
        mesh.applyMeshTransformToInstances ? mesh.transform * mesh.instanceTransforms[i] : mesh.instanceTransforms[i];
    if (!(next == mesh.transformCache[i])) {
      mesh.transformCache[i] = next;
      if (inPlace != nullptr) inPlace[i] = next;
      changed = true;
    }
  }
  // Returns without marking anything when no active transform changed and the cache length was
  // kept.
  if (!changed) return;
  // In place, only the dirty mark is still needed. Otherwise the whole cache, inactive slots
  // included, is written through UpdateAttributeData.
  if (inPlace != nullptr)
    MarkChanged(mesh.dirtyAttributes, attribute);
  else
    UpdateAttributeData(mesh, attribute, std::span<const Mat4>(mesh.transformCache));
}

// >>counts, sizes and index data

int64_t InstanceCount(const MeshObject& mesh) { return static_cast<int64_t>(mesh.instanceTransforms.size()); }

// activeInstances is clamped into [0, InstanceCount]: 7 with 5 instances gives 5, and -1 gives 0.
int64_t ActiveInstanceCount(const MeshObject& mesh) {
  return std::clamp<int64_t>(mesh.activeInstances, 0, InstanceCount(mesh));
}

// Three indices per triangle: 2 triangles give 6. A non-indexed mesh gives 0.
int64_t IndicesCount(const MeshObject& mesh) {
  int64_t count = 0;
  withIndices(mesh, [&](const auto& triangles) { count = static_cast<int64_t>(triangles.size()) * 3; });
  return count;
}

// The byte size of the index list. A non-indexed mesh gives 0.
uint64_t IndexSize(const MeshObject& mesh) {
  uint64_t size = 0;
  withIndices(mesh, [&](const auto& triangles) { size = rawData(triangles).size; });
  return size;
}

// Unlike IndicesCount and IndexSize, a non-indexed mesh raises here instead of yielding an empty
// result.
RawData GetRawIndexData(const MeshObject& mesh) {
  if (mesh.indexType == MeshIndexType::None) RaiseException("Trying to get index data for non-indexed mesh");
  RawData raw{nullptr, 0};
  withIndices(mesh, [&](const auto& triangles) { raw = rawData(triangles); });
  return raw;
}

int32_t ToVulkan(MeshIndexType indexType) {
  switch (indexType) {
    case MeshIndexType::None:
      return 1000165000;  // VK_INDEX_TYPE_NONE_KHR
    case MeshIndexType::Tiny:
      return 1000265000;  // VK_INDEX_TYPE_UINT8_EXT
    case MeshIndexType::Small:
      return 0;  // VK_INDEX_TYPE_UINT16
    case MeshIndexType::Big:
      return 1;  // VK_INDEX_TYPE_UINT32
  }
  // Reached only for a value none of the four cases names.
  return 1000165000;
}

// Indices are narrowed by cast to the mesh's width, so values too large for it wrap. With Tiny
// indices, 300 is stored as 44.
void AppendIndicesData(MeshObject& mesh, uint32_t a, uint32_t b, uint32_t c) {
  switch (mesh.indexType) {
    case MeshIndexType::None:
      RaiseException("Mesh does not support indexed data");
    case MeshIndexType::Tiny:
      mesh.tinyIndices().push_back({static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c)});
      break;
    case MeshIndexType::Small:
      mesh.smallIndices().push_back({static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)});
      break;
    case MeshIndexType::Big:
      mesh.bigIndices().push_back({a, b, c});
      break;
  }
}

// >>texts

std::string_view toString(MeshIndexType indexType) {
  // The name of each member. The final return covers a value none of the cases names.
  switch (indexType) {
    case MeshIndexType::None:
      return "None";
    case MeshIndexType::Tiny:
      return "Tiny";
    case MeshIndexType::Small:
      return "Small";
    case MeshIndexType::Big:
      return "Big";
  }
  return "None";
}

// indexCount appears only for indexed meshes, and a mesh without a material shows "material: nil".
std::string toString(const MeshObject& mesh) {
  std::string out = "Mesh('" + mesh.name + "', vertexCount: " + std::to_string(mesh.vertexCount);
  if (mesh.indexType != MeshIndexType::None) out += ", indexCount: " + std::to_string(IndicesCount(mesh));
  out += ", instanceCount: " + std::to_string(InstanceCount(mesh));
  out += ", vertexData: " + nameList(mesh.vertexData);
  out += ", instanceData: " + nameList(mesh.instanceData);
  out += ", indexType: ";
  out += toString(mesh.indexType);
  out += ", material: ";
  out += mesh.material ? toString(*mesh.material) : std::string("nil");
  out += ')';
  return out;
}

// A null handle prints as "nil" instead of being dereferenced.
std::string toString(const Mesh& mesh) { return mesh ? toString(*mesh) : std::string("nil"); }

// Hashes the object's address, so two distinct meshes with equal content hash apart, and copies of
// one handle hash alike.
size_t hash(const Mesh& mesh) { return std::hash<const MeshObject*>{}(mesh.get()); }

// >>shapes

Mesh Rect(float width, float height, const std::string& color, const MaterialData& material) {
  // A quad centred on the origin in the z = 0 plane, split into triangles (0,1,2) and (2,3,0). A
  // width of 2 and a height of 1 give corners at x = ±1 and y = ±0.5.
  Mesh mesh = newShape(countedName("rect-"), 4);
  mesh->smallIndices() = {{0, 1, 2}, {2, 3, 0}};
  const float hw = width * 0.5f;
  const float hh = height * 0.5f;
  const std::vector<Vec3f> positions = {{-hw, -hh, 0}, {hw, -hh, 0}, {hw, hh, 0}, {-hw, hh, 0}};
  const Vec4f rgba = ToRGBA(color);
  InitVertexAttribute(*mesh, "position", positions);
  InitVertexAttribute(*mesh, "color", std::vector<Vec4f>(4, rgba));
  InitVertexAttribute(*mesh, "uv", std::vector<Vec2f>{{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  SetMaterial(*mesh, material);
  return mesh;
}

// The vertex count is (columns + 1) * (rows + 1). A 10 x 5 grid has 66 vertices, while 255 x 255
// would need 65536 and raises.
Mesh Grid(uint16_t columns, uint16_t rows, float cellSize, const std::string& color, const MaterialData& material) {
  const int64_t vertexCount = (int64_t{columns} + 1) * (int64_t{rows} + 1);
  // Beyond this the vertex count and the 16-bit indices would wrap around.
  if (vertexCount > MAX_SMALL_VERTICES)
    RaiseException("A grid of " + std::to_string(columns) + " x " + std::to_string(rows) + " cells needs " +
                   std::to_string(vertexCount) + " vertices, too many for 16-bit indices");
  Mesh mesh = newShape(countedName("grid-"), vertexCount);
  const Vec4f rgba = ToRGBA(color);
  // With 16-bit columns and the check above, columns + 1 is at most 65535 and fits in uint16_t.
  const auto stride = static_cast<uint16_t>(columns + 1);  // vertices per row
  // The origin lies at the grid's centre: 4 columns of size 1 run from x = -2 to x = 2.
  const float x0 = -(static_cast<float>(columns) * cellSize) * 0.5f;
  const float y0 = -(static_cast<float>(rows) * cellSize) * 0.5f;

  std::vector<Vec3f> positions;
  positions.reserve(static_cast<size_t>(vertexCount));
  auto& triangles = mesh->smallIndices();
  triangles.reserve(size_t{columns} * rows * 2);
  uint16_t i = 0;  // the running vertex index; fits, the vertex count was checked above
  for (int h = 0; h <= rows; ++h) {
    for (int w = 0; w <= columns; ++w) {
      positions.push_back({static_cast<float>(w) * cellSize + x0, static_cast<float>(h) * cellSize + y0, 0});
      // Vertex i sits at (w, h); i - 1 is its left neighbour, i - stride the vertex below it, and
      // i - stride - 1 the one diagonally below-left. With 2 columns (stride 3), vertex 4 adds
      // triangles (4,3,0) and (4,0,1).
      if (w >= 1 && h >= 1) {
        // The cell whose upper right corner this vertex is.
        triangles.push_back({i, static_cast<uint16_t>(i - 1), static_cast<uint16_t>(i - stride - 1)});
        triangles.push_back({i, static_cast<uint16_t>(i - stride - 1), static_cast<uint16_t>(i - stride)});
      }
      ++i;
    }
  }
  InitVertexAttribute(*mesh, "position", positions);
  InitVertexAttribute(*mesh, "color", std::vector<Vec4f>(positions.size(), rgba));
  SetMaterial(*mesh, material);
  return mesh;
}

Mesh Circle(float width, float height, int nSegments, const std::string& color, const MaterialData& material) {
  // The lower bound is checked before the upper bound in checkCircleSegments.
  Assert(nSegments >= 3, {"mesh", 503, 3}, "nSegments >= 3");
  checkCircleSegments(nSegments);
  // nSegments + 2 vertices: the centre, the start point at angle 0, and one more point per
  // segment.
  Mesh mesh = newShape(countedName("circle-"), int64_t{nSegments} + 2);
  const float rx = width * 0.5f;
  const float ry = height * 0.5f;
  const Vec4f rgba = ToRGBA(color);
  const double step = angleStep(nSegments);

  // Vertex 0 is the centre and vertex 1 the rim point at angle 0. Pass i of the loop adds vertex i
  // + 1 at angle i * step.
  std::vector<Vec3f> positions = {{0, 0, 0}, {rx, 0, 0}};
  std::vector<Vec2f> uvs = {{0.5f, 0.5f}, {1, 0.5f}};
  positions.reserve(static_cast<size_t>(nSegments) + 2);
  uvs.reserve(static_cast<size_t>(nSegments) + 2);
  auto& triangles = mesh->smallIndices();
  triangles.reserve(static_cast<size_t>(nSegments));
  // Triangle (0, i, i + 1) joins the centre to consecutive rim points. With 4 segments the step is
  // a quarter turn, the rim points lie at (rx, 0), (0, ry), (-rx, 0), (0, -ry) and again near (rx,
  // 0), and the triangles are (0,1,2) through (0,4,5).
  for (int i = 1; i <= nSegments; ++i) {
    const double angle = static_cast<double>(static_cast<float>(i)) * step;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    positions.push_back({static_cast<float>(static_cast<double>(rx) * c), static_cast<float>(static_cast<double>(ry) * s), 0});
    // Maps the cosine and sine from [-1, 1] into [0, 1], so the centre samples at (0.5, 0.5) and
    // the start point at (1, 0.5).
    uvs.push_back({static_cast<float>(c * 0.5 + 0.5), static_cast<float>(s * 0.5 + 0.5)});
    triangles.push_back({0, static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1)});
  }
  InitVertexAttribute(*mesh, "position", positions);
  InitVertexAttribute(*mesh, "color", std::vector<Vec4f>(positions.size(), rgba));
  InitVertexAttribute(*mesh, "uv", uvs);
  SetMaterial(*mesh, material);
  return mesh;
}

// The same fan as Circle, with a radius of 0.5 on both axes (unit diameter). Only positions and
// triangles are filled; there are no colours or uvs and no mesh object.
CircleData CircleMesh(int nSegments) {
  checkCircleSegments(nSegments);
  CircleData circle;
  circle.positions = {{0, 0, 0}, {0.5f, 0, 0}};
  const double step = angleStep(nSegments);
  for (int i = 1; i <= nSegments; ++i) {
    const double angle = static_cast<double>(static_cast<float>(i)) * step;
    circle.positions.push_back({static_cast<float>(std::cos(angle) * 0.5), static_cast<float>(std::sin(angle) * 0.5), 0});
    circle.triangles.push_back({0, static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1)});
  }
  return circle;
}

// >>trees

void updateTransforms(const MeshTree& tree, const Mat4& parentTransform) {
  // A null subtree is ignored. A node without a mesh still hands its combined transform down, so
  // its children inherit it.
  if (!tree) return;
  // The parent's world transform goes on the left of the node's own transform.
  const Mat4 world = parentTransform * tree->transform;
  if (tree->mesh) tree->mesh->transform = world;
  for (const MeshTree& child : tree->children) updateTransforms(child, world);
}

// Walks depth-first with an explicit stack. Children are pushed in order and popped last-first, so
// a root R with children A and B lists R, B, A. A null root raises; null children are skipped.
std::vector<Mesh> toSeq(const MeshTree& tree) {
  if (!tree) RaiseException("Cannot list the meshes of a mesh tree that is 'nil'");
  std::vector<Mesh> result;
  std::vector<MeshTreeNode*> stack = {tree.get()};
  while (!stack.empty()) {
    MeshTreeNode* node = stack.back();
    stack.pop_back();
    if (node == nullptr) continue;  // an empty child slot
    if (node->mesh) result.push_back(node->mesh);
    for (const MeshTree& child : node->children) stack.push_back(child.get());
  }
  return result;
}

// >>merging and non-indexed copies

void MergeMeshData(MeshObject& a, const MeshObject& b) {
  // b's vertex indices are shifted by a's vertex count before the merge. With 4 vertices in a, b's
  // triangle (0,1,2) is appended as (4,5,6).
  const int64_t offset = a.vertexCount;
  a.vertexCount += b.vertexCount;
  Assert(a.indexType == b.indexType, {"mesh", 580, 3}, "a.indexType == b.indexType");
  // Every vertex attribute of a must also exist in b, otherwise the merge raises.
  for (const auto& entry : a.vertexData)
    if (!b.vertexData.contains(entry.first))
      RaiseAssertion({"mesh", 582, 5}, "key in b.vertexData",
                     "Mesh " + toString(b) + " is missing vertex data for '" + entry.first + "'");
  // Appends each of b's lists to the list of the same name in a.
  for (const auto& [name, list] : b.vertexData) AppendValues(a.vertexData.at(name), list);

  // Sums wrap at the index width, like the offset cut to it. Indexing by position keeps this sound
  // when a and b are one mesh.
  auto shift = [offset](auto& into, const auto& from) {
    using Index = typename std::remove_cvref_t<decltype(into)>::value_type::value_type;
    const auto off = static_cast<Index>(offset);
    const size_t n = from.size();
    into.reserve(into.size() + n);
    for (size_t k = 0; k < n; ++k) {
      // The triangle is copied by value before push_back, which may reallocate the vector it came
      // from.
      const auto t = from[k];
      into.push_back({static_cast<Index>(t[0] + off), static_cast<Index>(t[1] + off), static_cast<Index>(t[2] + off)});
    }
  };
  // The Assert above makes a's tag serve for both meshes, so each accessor's check on b passes
  // too.
  switch (a.indexType) {
    case MeshIndexType::None:
      break;
    case MeshIndexType::Tiny:
      shift(a.tinyIndices(), b.tinyIndices());
      break;
    case MeshIndexType::Small:
      shift(a.smallIndices(), b.smallIndices());
      break;
    case MeshIndexType::Big:
      shift(a.bigIndices(), b.bigIndices());
      break;
  }
}

MeshObject AsNonIndexedMesh(const MeshObject& mesh) {
  // A non-indexed mesh is returned as a plain copy.
  if (mesh.indexType == MeshIndexType::None) return mesh;

  MeshObject result;
  // Every triangle corner becomes its own vertex, so a rect with 4 vertices and 2 triangles
  // becomes 6 vertices.
  result.vertexCount = IndicesCount(mesh);
  result.indexType = MeshIndexType::None;
  result.transform = mesh.transform;
  result.instanceTransforms = mesh.instanceTransforms;
  // The copy always applies its mesh transform to the instances, whatever the source's setting.
  result.applyMeshTransformToInstances = true;
  result.visible = mesh.visible;

  // Each vertex attribute keeps its name and type but starts as a fresh list of the new
  // vertexCount, to be filled below.
  for (const auto& [name, list] : mesh.vertexData) InitVertexAttribute(result, name, list.theType);
  // Instance data is copied whole through Copy, since the instances themselves do not change.
  for (const auto& [name, list] : mesh.instanceData) result.instanceData.set(name, Copy(list));

  // The attributes side by side, so the copy loop does no name lookups.
  std::vector<std::pair<DataList*, const DataList*>> pairs;
  for (const auto& [name, list] : mesh.vertexData) pairs.emplace_back(&result.vertexData.at(name), &list);
  withIndices(mesh, [&](const auto& triangles) {
    int64_t k = 0;
    for (const auto& t : triangles) {
      for (auto& [to, from] : pairs) {
        // Corner j of triangle k fills slot 3k + j. For triangle k = 1 with corners (2, 3, 0),
        // slots 3, 4 and 5 take the source's vertices 2, 3 and 0.
        AppendFrom(*to, 3 * k, *from, int64_t{t[0]});
        AppendFrom(*to, 3 * k + 1, *from, int64_t{t[1]});
        AppendFrom(*to, 3 * k + 2, *from, int64_t{t[2]});
      }
      ++k;
    }
  });

  // The copy carries every vertex attribute of the source with its type, so the check passes
  // whenever the source's own material did. A null material raises here.
  SetMaterial(result, mesh.material);
  return result;
}

}  // namespace vondrel
