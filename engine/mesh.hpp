// Meshes: vertices with named per-vertex values, an optional triangle list, a transform, instances
// with a transform and named per-instance values each, a material instance and a visibility flag.
// Every value bound for the GPU lives in a DataList under an attribute name, so the renderer uploads
// any attribute by name without knowing its type.
//
// Change tracking: writes through UpdateAttributeData and Transform record the attribute's name once
// in `dirtyAttributes`; the renderer uploads what it names each frame and clears it. Creating and
// renaming attributes, index appends, merging and copies leave it alone.
//
// Also here: the shape constructors (Rect, Grid, Circle, CircleMesh), mesh trees, merging and
// non-indexed copies. The operations take the object; a `Mesh` is dereferenced by the caller.
// Main thread only; nothing is locked. No GPU code: the renderer reads what this keeps.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/dynamic_arrays.hpp"
#include "core/errors.hpp"
#include "core/gpu_types.hpp"
#include "core/matrix.hpp"
#include "core/vector.hpp"
#include "material.hpp"
#include "namedtable.hpp"

namespace vondrel {

enum class MeshIndexType : uint8_t {
  None = 0,   // no index list; vertices are drawn in order
  Tiny = 1,   // triangles of three uint8
  Small = 2,  // triangles of three uint16
  Big = 3,    // triangles of three uint32
};

using TinyTriangle = std::array<uint8_t, 3>;
using SmallTriangle = std::array<uint16_t, 3>;
using BigTriangle = std::array<uint32_t, 3>;

// activeInstances of a mesh whose instances are all drawn.
inline constexpr int64_t ALL_INSTANCES = std::numeric_limits<int64_t>::max();

struct MeshObject {
  std::string name;
  int64_t vertexCount = 0;  // length of new vertex attributes and of whole-content vertex writes
  MeshIndexType indexType = MeshIndexType::None;  // selects the index list; the others raise the field error
  // Set through SetMaterial, which checks the mesh against the type; assigning the field directly
  // skips those checks (text and panels do, for materials they built to fit).
  MaterialData material;
  Mat4 transform = Unit4;
  std::vector<Mat4> instanceTransforms;  // one per instance
  bool applyMeshTransformToInstances = true;  // instance transforms are multiplied by `transform` for the GPU
  bool visible = true;
  // Only the first activeInstances instances are drawn and uploaded (all when it is ALL_INSTANCES or
  // above the instance count); the rest keep their place in the buffers. An owner that knows its tail
  // of instances shows nothing (particles) lowers it to spare the GPU that work. The renderer reads it
  // at every upload; changing it marks no attribute.
  int64_t activeInstances = ALL_INSTANCES;
  std::vector<Mat4> transformCache;  // the instance transforms last written by UpdateInstanceTransforms
  NamedTable<DataList> vertexData;
  NamedTable<DataList> instanceData;
  std::vector<std::string> dirtyAttributes;

  // The index list of the tag; another tag raises "FieldDefect" naming the field.
  std::vector<TinyTriangle>& tinyIndices();
  const std::vector<TinyTriangle>& tinyIndices() const;
  std::vector<SmallTriangle>& smallIndices();
  const std::vector<SmallTriangle>& smallIndices() const;
  std::vector<BigTriangle>& bigIndices();
  const std::vector<BigTriangle>& bigIndices() const;

 private:
  std::vector<TinyTriangle> tinyIndices_;
  std::vector<SmallTriangle> smallIndices_;
  std::vector<BigTriangle> bigIndices_;
};

// Hashes by identity: two meshes are one key only when they are one object (std::hash of the
// shared_ptr agrees with `hash`).
using Mesh = std::shared_ptr<MeshObject>;

// Numbers default mesh names ("mesh-", "rect-", "grid-", "circle-"); read, then incremented.
inline int64_t instanceCounter = 0;

// >>construction

// An empty name takes "mesh-" and the counter. The index type: None without triangles, Big when
// autoResize is false, else Small up to 65,534 vertices and Big above. The material is set last,
// with SetMaterial's checks. colors and uvs are empty or one per position.
Mesh NewMesh(const std::vector<Vec3f>& positions, const std::vector<SmallTriangle>& indices,
             const std::vector<Vec4f>& colors, const std::vector<Vec2f>& uvs, const Mat4& transform,
             const std::vector<Mat4>& instanceTransforms, const MaterialData& material, bool autoResize,
             std::string name);
// Without triangles: indexType None.
Mesh NewMesh(const std::vector<Vec3f>& positions, const std::vector<Vec4f>& colors, const std::vector<Vec2f>& uvs,
             const Mat4& transform, const std::vector<Mat4>& instanceTransforms, const MaterialData& material,
             std::string name);

// The setter `material`: every vertex and instance attribute the material's type lists must exist
// with the listed type ("transform" and "materialIndex" per instance excepted: the renderer adds
// them); only then is the material stored. Extra attributes are allowed.
void SetMaterial(MeshObject& mesh, const MaterialData& material);

// >>creating attributes (the name must be new to both tables)

void InitVertexAttribute(MeshObject& mesh, const std::string& attribute, const DataList& value);
void InitVertexAttribute(MeshObject& mesh, const std::string& attribute, DataType theType);  // vertexCount zeros

namespace detail {
void checkNewAttribute(const MeshObject& mesh, const std::string& attribute, int line);
}  // namespace detail

// Exactly the given values (their count is not compared with vertexCount).
template <class T>
void InitVertexAttribute(MeshObject& mesh, const std::string& attribute, std::span<const T> values) {
  detail::checkNewAttribute(mesh, attribute, 101);
  DataList& list = mesh.vertexData.set(attribute, InitDataList(GetDataType<T>(), 0));
  SetLen(list, mesh.vertexCount);
  setValues(list, values);
}
template <class T>
void InitVertexAttribute(MeshObject& mesh, const std::string& attribute, const std::vector<T>& values) {
  InitVertexAttribute(mesh, attribute, std::span<const T>(values));
}
// vertexCount copies of one value.
template <class T>
  requires(!std::is_same_v<T, DataList> && !std::is_same_v<T, DataType>)
void InitVertexAttribute(MeshObject& mesh, const std::string& attribute, const T& value) {
  InitVertexAttribute(mesh, attribute, std::vector<T>(static_cast<size_t>(std::max<int64_t>(mesh.vertexCount, 0)), value));
}

template <class T>
void InitInstanceAttribute(MeshObject& mesh, const std::string& attribute, std::span<const T> values) {
  detail::checkNewAttribute(mesh, attribute, 119);
  DataList& list = mesh.instanceData.set(attribute, InitDataList(GetDataType<T>(), 0));
  SetLen(list, static_cast<int64_t>(mesh.instanceTransforms.size()));
  setValues(list, values);
}
template <class T>
void InitInstanceAttribute(MeshObject& mesh, const std::string& attribute, const std::vector<T>& values) {
  InitInstanceAttribute(mesh, attribute, std::span<const T>(values));
}
// One copy of the value per instance.
template <class T>
  requires(!std::is_same_v<T, DataList> && !std::is_same_v<T, DataType>)
void InitInstanceAttribute(MeshObject& mesh, const std::string& attribute, const T& value) {
  InitInstanceAttribute(mesh, attribute, std::vector<T>(mesh.instanceTransforms.size(), value));
}

// >>reading and writing attributes

namespace detail {
// The list of the attribute, vertex table first; the not-defined error when neither has it.
DataList& attributeList(MeshObject& mesh, std::string_view attribute);
const DataList& attributeList(const MeshObject& mesh, std::string_view attribute);
// Whole-content write: asserts the count against vertexCount or InstanceCount, returns the list.
DataList& wholeWriteTarget(MeshObject& mesh, const std::string& attribute, int64_t count);
// Element write: asserts i against the list's len, returns the list.
DataList& elementWriteTarget(MeshObject& mesh, const std::string& attribute, int64_t i);
}  // namespace detail

// Replaces the whole content (vertexCount values for a vertex attribute, InstanceCount for an
// instance attribute) and marks the attribute, whether or not the values differ.
template <class T>
void UpdateAttributeData(MeshObject& mesh, const std::string& attribute, std::span<const T> values) {
  DataList& list = detail::wholeWriteTarget(mesh, attribute, static_cast<int64_t>(values.size()));
  // Values edited in place through GetAttribute and handed back: already there, only mark them
  // (copying a sequence onto itself is not allowed).
  const bool handedBack = list.theType == GetDataType<T>() && values.data() == getValues<T>(list).data() &&
                          static_cast<int64_t>(values.size()) == list.len;
  if (!handedBack) setValues(list, values);
  MarkChanged(mesh.dirtyAttributes, attribute);
}
template <class T>
void UpdateAttributeData(MeshObject& mesh, const std::string& attribute, const std::vector<T>& values) {
  UpdateAttributeData(mesh, attribute, std::span<const T>(values));
}
// Replaces element i and marks the attribute.
template <class T>
void UpdateAttributeData(MeshObject& mesh, const std::string& attribute, int64_t i, const T& value) {
  DataList& list = detail::elementWriteTarget(mesh, attribute, i);
  setValue(list, i, value);
  MarkChanged(mesh.dirtyAttributes, attribute);
}

// The attribute's own shared sequence: writes through it change the attribute without marking it.
template <class T>
std::vector<T>& GetAttribute(const MeshObject& mesh, std::string_view attribute) {
  return getValues<T>(detail::attributeList(mesh, attribute));
}
template <class T>
T GetAttribute(const MeshObject& mesh, std::string_view attribute, int64_t i) {
  return getValue<T>(detail::attributeList(mesh, attribute), i);
}

// Moves the list to the new name in the table that holds it, replacing an attribute of that name
// there. The change list is not touched.
void RenameAttribute(MeshObject& mesh, const std::string& oldName, const std::string& newName);

// Every value v of a Vec3F32 attribute becomes matrix * v (a point), in place; marks the attribute.
void Transform(MeshObject& mesh, const std::string& attribute, const Mat4& matrix);

std::vector<std::string> VertexAttributes(const MeshObject& mesh);
std::vector<std::string> InstanceAttributes(const MeshObject& mesh);
std::vector<std::string> Attributes(const MeshObject& mesh);  // vertex names, then instance names

// The attribute's byte size (vertex table first); 0 when the mesh lacks it.
uint64_t AttributeSize(const MeshObject& mesh, std::string_view attribute);
// The byte size the attribute takes with `count` values; 0 when the mesh lacks it. The renderer
// sizes a mesh's slot in a vertex buffer at scene set-up; an instance attribute outgrows that slot
// when instances are added later, so an upload compares AttributeSize with this size for the
// instance count at set-up and never writes past the slot.
uint64_t AttributeSize(const MeshObject& mesh, std::string_view attribute, int64_t count);
// The bytes of the attribute that a draw reads: all of a vertex attribute, the values of the active
// instances (ActiveInstanceCount) of an instance attribute; 0 when the mesh lacks it.
uint64_t ActiveAttributeSize(const MeshObject& mesh, std::string_view attribute);
// The first value's address, for an upload of AttributeSize bytes; the not-defined error when absent.
const void* GetPointer(const MeshObject& mesh, std::string_view attribute);

std::vector<std::string> DirtyAttributes(const MeshObject& mesh);
void ClearDirtyAttributes(MeshObject& mesh);

// Writes the instance transforms (times `transform` when applyMeshTransformToInstances) into the
// named instance attribute, only when they differ from what was written last. Only the active
// instances' values are worked out (the values of the others are left as they were until they are
// active again). Allocates nothing when unchanged: the renderer calls it for every mesh every frame.
void UpdateInstanceTransforms(MeshObject& mesh, const std::string& attribute);

// >>counts, sizes and index data

int64_t InstanceCount(const MeshObject& mesh);
// The instances drawn: activeInstances, kept within 0 .. InstanceCount.
int64_t ActiveInstanceCount(const MeshObject& mesh);
int64_t IndicesCount(const MeshObject& mesh);  // triangles times 3; 0 for None
uint64_t IndexSize(const MeshObject& mesh);    // bytes of the index list; 0 for None

struct RawData {
  const void* data;  // null for an empty list
  uint64_t size;     // bytes
};
// The index list for the index-buffer upload; raises for a None mesh.
RawData GetRawIndexData(const MeshObject& mesh);
template <class Index>
RawData rawData(const std::vector<std::array<Index, 3>>& triangles) {
  return {triangles.empty() ? nullptr : triangles.data(), triangles.size() * sizeof(std::array<Index, 3>)};
}

// The VkIndexType value: NONE_KHR 1000165000, UINT8_EXT 1000265000, UINT16 0, UINT32 1.
int32_t ToVulkan(MeshIndexType indexType);

// Appends (a, b, c), each cut to the list's width; not compared with vertexCount, not marked.
void AppendIndicesData(MeshObject& mesh, uint32_t a, uint32_t b, uint32_t c);

// >>texts

std::string_view toString(MeshIndexType indexType);
// "Mesh('rect-0', vertexCount: 4, indexCount: 6, instanceCount: 1, vertexData: [...], ...)".
std::string toString(const MeshObject& mesh);
std::string toString(const Mesh& mesh);

size_t hash(const Mesh& mesh);  // of the object's address

// >>shapes (all in the plane z = 0, centred on the origin, counter-clockwise with y up; Small
// indices, identity transform, one identity instance, the colour text on every vertex)

Mesh Rect(float width, float height, const std::string& color, const MaterialData& material);
// (columns + 1) x (rows + 1) vertices, row by row; two triangles per cell. No "uv".
Mesh Grid(uint16_t columns, uint16_t rows, float cellSize, const std::string& color, const MaterialData& material);
// A centre and nSegments + 1 rim vertices (the last on the first); width != height makes an ellipse.
Mesh Circle(float width, float height, int nSegments, const std::string& color, const MaterialData& material);

struct CircleData {
  std::vector<Vec3f> positions;
  std::vector<SmallTriangle> triangles;
};
// A circle of diameter 1 for NewMesh; for nSegments <= 0 only the two first positions.
CircleData CircleMesh(int nSegments);

// >>trees, merging, non-indexed copies

struct MeshTreeNode;
using MeshTree = std::shared_ptr<MeshTreeNode>;

struct MeshTreeNode {
  Mesh mesh;  // may be null: the node still carries its transform down
  Mat4 transform = Unit4;  // relative to the parent
  std::vector<MeshTree> children;
};

// Every mesh's transform becomes parentTransform * the node transforms down to it. Change lists are
// not touched.
void updateTransforms(const MeshTree& tree, const Mat4& parentTransform);

// The meshes of all nodes: each node before its descendants, children from the last to the first.
std::vector<Mesh> toSeq(const MeshTree& tree);

// Appends b's vertices and triangles (shifted by a's former vertex count) to a; b is only read.
// Both must have the same index type and the same vertex attribute names.
void MergeMeshData(MeshObject& a, const MeshObject& b);

// Every triangle gets its own three vertices; a None mesh is copied as it is.
MeshObject AsNonIndexedMesh(const MeshObject& mesh);

}  // namespace vondrel
