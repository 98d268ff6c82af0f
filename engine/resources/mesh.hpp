// The model reader: one binary glTF file into one MeshTree per glTF scene. Mesh primitives become
// meshes (vertex attributes named in lower case, triangles of 16- or 32-bit indices, the shared
// material of their index), nodes become tree nodes with their local transforms, and the vertical
// axis is flipped on the way: positions once in the mesh, every node transform on the left.
//
// Container, views and accessors: gltf_container.hpp; materials and textures: gltf_material.hpp.
// Loading by package and path is the resource table's. Only triangle lists are read; animations,
// skins, cameras and morph targets are not; nodes that no scene reaches are not loaded.
//
// Limits: a read keeps at most MAX_MODEL_BYTES (32 MiB) of vertices, indices, pictures, names and
// meshes (gltf_budget.hpp), each picture within the image readers' limits (image.hpp); node trees are
// at most MAX_NODE_DEPTH deep; the document and each of its scenes, nodes, meshes, primitives (and
// their attributes), accessors, buffer views, images, textures, samplers and materials have at most
// MAX_OBJECT_MEMBERS members. Beyond them, and for a node with two parents or a scene that lists a node twice, the read
// is refused with "Exception".
#pragma once

#include <span>
#include <string>
#include <vector>

#include "../mesh.hpp"  // the engine's meshes and mesh trees (not this file)
#include "core/json.hpp"
#include "core/stream.hpp"
#include "material.hpp"
#include "resources/gltf_budget.hpp"

namespace vondrel {

// The deepest node tree a model may have: a scene's nodes are level 1.
inline constexpr size_t MAX_NODE_DEPTH = 256;

// Members are found by walking an object's members in order, and the read looks them up in the
// document and in a node, mesh or accessor each time it is used: with many members that work would
// grow with the square of the file. glTF defines at most 20 members for any of these objects.
inline constexpr size_t MAX_OBJECT_MEMBERS = 64;

// The trees of the file's "scenes", in document order, drawn with materials of materialType. A node
// that is the child of two parents (or listed twice by one), a scene listing a node twice, a cycle
// and a tree deeper than MAX_NODE_DEPTH are refused with "Exception"; a node in two scenes is loaded
// twice.
std::vector<MeshTree> ReadglTF(Stream& stream, const MaterialType& materialType);

// The tree of one scene, its mesh transforms propagated from the identity. The two below expect a
// document whose nodes ReadglTF has checked for single parents. Each of the three charges what it
// makes to the budget.
MeshTree loadMeshTree(const Json& document, const Json& scene, const std::vector<MaterialData>& materials,
                      std::span<const uint8_t> binaryChunk, ModelBudget& budget);

// The tree of one node: one leaf per primitive of its mesh, then the trees of its children.
MeshTree loadNode(const Json& document, const Json& node, const std::vector<MaterialData>& materials,
                  std::span<const uint8_t> binaryChunk, ModelBudget& budget);

// The mesh of one primitive, named after its glTF mesh.
Mesh loadMesh(const std::string& name, const Json& document, const Json& primitive,
              const std::vector<MaterialData>& materials, std::span<const uint8_t> binaryChunk,
              ModelBudget& budget);

}  // namespace vondrel
