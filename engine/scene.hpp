// Scenes: a named list of meshes and the shader globals every shader of the scene can read, with the
// names of the globals changed since the last upload. The owner fills a scene while it is not
// loaded; the engine loads, draws and unloads it. Main thread only.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/dynamic_arrays.hpp"
#include "core/errors.hpp"
#include "material.hpp"
#include "mesh.hpp"
#include "namedtable.hpp"

namespace vondrel {

struct SceneObject {
  std::string name;                        // for messages; the scene's hash
  NamedTable<DataList> shaderGlobals;
  std::vector<Mesh> meshes;                // in the order they were added; shared with their other holders
  std::vector<std::string> dirtyShaderGlobals;  // added or changed since the last upload, each once
  bool loaded = false;                     // set by the engine's LoadScene, cleared by UnloadScene
};

// Compared by identity: two scenes of one name are different keys.
using Scene = std::shared_ptr<SceneObject>;

Scene NewScene(std::string name);

// Appends the mesh (shared, not copied). The scene must not be loaded; the mesh must exist.
void Add(SceneObject& scene, const Mesh& mesh);

namespace detail {
void checkAddObject(const SceneObject& scene, const Mesh& mesh);
void checkAddShaderGlobal(const SceneObject& scene);
}  // namespace detail

// Appends the `mesh` field of a game object (text, panel, wall, enemy, ...).
template <class Object>
  requires requires(const Object& o) {
    { o.mesh } -> std::convertible_to<const Mesh&>;
  }
void Add(SceneObject& scene, const Object& obj) {
  detail::checkAddObject(scene, obj.mesh);
  scene.meshes.push_back(obj.mesh);
}

// Stores a new list of the values under the name, replacing any list stored there (a list obtained
// from the old one no longer reaches the scene), and appends the name to the changed list (without
// looking, as a fresh global is always uploaded). Not on a loaded scene.
template <class T>
void AddShaderGlobalArray(SceneObject& scene, const std::string& name, std::span<const T> values) {
  detail::checkAddShaderGlobal(scene);
  scene.shaderGlobals.set(name, InitDataList(values));
  scene.dirtyShaderGlobals.push_back(name);
}
template <class T>
void AddShaderGlobalArray(SceneObject& scene, const std::string& name, const std::vector<T>& values) {
  AddShaderGlobalArray(scene, name, std::span<const T>(values));
}
template <class T>
void AddShaderGlobal(SceneObject& scene, const std::string& name, const T& value) {
  AddShaderGlobalArray(scene, name, std::span<const T>(&value, 1));
}

// Changes a global that was added before, only when the values differ (compared exactly, so NaN
// always differs); the stored list keeps its identity. Marks the name once. Allowed on a loaded
// scene: the engine sets "aspect_ratio" every frame and only a real change is uploaded.
// A name never added: "KeyError"; values of another type: the DataList field error.
template <class T>
void SetShaderGlobalArray(SceneObject& scene, const std::string& name, std::span<const T> values) {
  DataList& stored = scene.shaderGlobals.at(name);
  const std::vector<T>& current = getValues<T>(stored);
  bool same = current.size() == values.size();
  for (size_t i = 0; same && i < values.size(); ++i) same = current[i] == values[i];
  if (same) return;
  setValues(stored, values);
  MarkChanged(scene.dirtyShaderGlobals, name);
}
template <class T>
void SetShaderGlobalArray(SceneObject& scene, const std::string& name, const std::vector<T>& values) {
  SetShaderGlobalArray(scene, name, std::span<const T>(values));
}
template <class T>
void SetShaderGlobal(SceneObject& scene, const std::string& name, const T& value) {
  SetShaderGlobalArray(scene, name, std::span<const T>(&value, 1));
}

// Some mesh's material is of a type equal to materialType.
bool UsesMaterial(const SceneObject& scene, const MaterialType& materialType);

// The distinct material instances (by identity) of that type, in the order of the first mesh using
// each: a material's position here is its meshes' "materialIndex".
std::vector<MaterialData> GetMaterials(const SceneObject& scene, const MaterialType& materialType);

std::vector<std::string> DirtyShaderGlobals(const SceneObject& scene);
void ClearDirtyShaderGlobals(SceneObject& scene);

// The hash of the scene's name; equality stays identity (shared_ptr's own).
size_t hash(const Scene& scene);
struct SceneHash {
  size_t operator()(const Scene& scene) const { return hash(scene); }
};

}  // namespace vondrel
