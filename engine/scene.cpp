// Scenes: adding meshes and shader globals, the material queries of the renderer, the hash.
#include "scene.hpp"

#include <algorithm>

namespace vondrel {

namespace detail {

// Shared by the template Add for game objects. The loaded check runs first, so a null mesh on a
// loaded scene reports the loaded error.
void checkAddObject(const SceneObject& scene, const Mesh& mesh) {
  if (scene.loaded)
    RaiseAssertion({"scene", 37, 3}, "not scene.loaded",
                   "Scene " + scene.name + " has already been loaded, cannot add meshes");
  Assert(mesh != nullptr, {"scene", 40, 7}, "not obj.mesh.isNil", "Cannot add a mesh that is 'nil': mesh");
}

// Only the Add paths call this check, so a loaded scene still accepts SetShaderGlobal.
void checkAddShaderGlobal(const SceneObject& scene) {
  if (scene.loaded)
    RaiseAssertion({"scene", 47, 3}, "not scene.loaded",
                   "Scene " + scene.name + " has already been loaded, cannot add shader values");
}

}  // namespace detail

Scene NewScene(std::string name) {
  auto scene = std::make_shared<SceneObject>();
  scene->name = std::move(name);
  return scene;
}

void Add(SceneObject& scene, const Mesh& mesh) {
  if (scene.loaded)
    RaiseAssertion({"scene", 25, 3}, "not scene.loaded",
                   "Scene " + scene.name + " has already been loaded, cannot add meshes");
  Assert(mesh != nullptr, {"scene", 26, 3}, "not mesh.isNil", "Cannot add a mesh that is 'nil'");
  scene.meshes.push_back(mesh);
}

bool UsesMaterial(const SceneObject& scene, const MaterialType& materialType) {
  return std::any_of(scene.meshes.begin(), scene.meshes.end(), [&](const Mesh& mesh) {
    // Null meshes and meshes without a material never match.
    return mesh && mesh->material && mesh->material->theType == materialType;
  });
}

std::vector<MaterialData> GetMaterials(const SceneObject& scene, const MaterialType& materialType) {
  std::vector<MaterialData> materials;
  for (const Mesh& mesh : scene.meshes) {
    if (!mesh || !mesh->material || !(mesh->material->theType == materialType)) continue;
    // Keeps only the first occurrence, so the order follows the first mesh using each material:
    // meshes using m1, m2, m1 give [m1, m2].
    if (std::find(materials.begin(), materials.end(), mesh->material) == materials.end())
      materials.push_back(mesh->material);
  }
  return materials;
}

// Returns a copy, so a later ClearDirtyShaderGlobals leaves the caller's list intact.
std::vector<std::string> DirtyShaderGlobals(const SceneObject& scene) { return scene.dirtyShaderGlobals; }

void ClearDirtyShaderGlobals(SceneObject& scene) { scene.dirtyShaderGlobals.clear(); }

// Only the name is hashed, so two scenes of one name share a hash but stay unequal keys.
size_t hash(const Scene& scene) { return std::hash<std::string>{}(scene->name); }

}  // namespace vondrel
