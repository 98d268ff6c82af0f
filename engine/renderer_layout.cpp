// The renderer's pure step: how a scene's meshes, materials and textures lie in its GPU buffers and
// descriptor sets, and the value each uniform receives. No GPU call happens here.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/strformat.hpp"
#include "renderer.hpp"

namespace vondrel {

namespace {

// The names of the two instance attributes the engine adds to every laid-out mesh; pipelines read
// them like any other input, so they get vertex slots.
const std::string TRANSFORM = "transform";
const std::string MATERIAL_INDEX = "materialIndex";

// Rounds up to the next multiple by integer division, e.g. RoundUp(46, 4) = 49 / 4 * 4 = 48, and
// RoundUp(48, 4) stays 48; multiple must not be 0.
uint64_t RoundUp(uint64_t value, uint64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// Bytes per index element, used to align each indexed mesh's start in the index buffer; None falls
// through to 1, but the layout skips unindexed meshes before calling this.
uint64_t IndexElementSize(MeshIndexType type) {
  switch (type) {
    case MeshIndexType::Tiny:
      return 1;
    case MeshIndexType::Small:
      return 2;
    case MeshIndexType::Big:
      return 4;
    case MeshIndexType::None:
      break;
  }
  return 1;
}

// Returns the material list of a type, appending an empty one for a type not seen yet, so
// layout.materials keeps the types in first-use order.
std::vector<MaterialData>& MaterialsOf(SceneLayout& layout, const MaterialType& type) {
  for (auto& [t, list] : layout.materials)
    if (t == type) return list;
  return layout.materials.emplace_back(type, std::vector<MaterialData>{}).second;
}

// A material's position in its type's list becomes its meshes' "materialIndex": with list [A, B],
// material B gets 1. A type without a list yields 0.
uint16_t MaterialIndexOf(const SceneLayout& layout, const MaterialData& material) {
  for (const auto& [t, list] : layout.materials) {
    if (!(t == material->theType)) continue;
    auto it = std::find(list.begin(), list.end(), material);
    return static_cast<uint16_t>(it - list.begin());
  }
  return 0;
}

// The engine's instance attributes. "materialIndex" is rewritten every time: a mesh laid out again in
// a scene with other materials must not keep the index of its earlier scene.
void AddEngineAttributes(const SceneLayout& layout, MeshObject& mesh) {
  if (!mesh.vertexData.contains(TRANSFORM) && !mesh.instanceData.contains(TRANSFORM))
    InitInstanceAttribute(mesh, TRANSFORM, Unit4);
  // Every instance of the mesh gets the same index, one entry per instance transform.
  const std::vector<uint16_t> index(mesh.instanceTransforms.size(), MaterialIndexOf(layout, mesh.material));
  if (!mesh.vertexData.contains(MATERIAL_INDEX) && !mesh.instanceData.contains(MATERIAL_INDEX))
    InitInstanceAttribute(mesh, MATERIAL_INDEX, index);
  else
    UpdateAttributeData(mesh, MATERIAL_INDEX, index);
}

// The message reads "name: mine != found"; the caller supplies the line, the column is always 9.
void AssertSameInput(bool same, int line, std::string_view condition, const ShaderAttribute& input,
                     const std::string& mine, const std::string& found) {
  Assert(same, {"renderer", line, 9}, condition, Str(input.name, ": ", mine, " != ", found));
}

// The textures a sampler of a pipeline receives: a shader global of its name, else one per material.
std::vector<Texture> SamplerTextures(const SceneObject& scene, std::span<const MaterialData> materials,
                                     const ShaderAttribute& sampler) {
  std::vector<Texture> textures;
  // A shader global of the sampler's name wins outright: its textures are taken whole and no
  // material is consulted.
  if (const DataList* global = scene.shaderGlobals.find(sampler.name)) {
    const std::vector<Texture>& values = getValues<Texture>(*global);
    textures.assign(values.begin(), values.end());
    return textures;
  }
  bool foundTexture = false;
  // Materials without a matching attribute are skipped and add no texture, so the list holds one
  // texture per material that has one, in materials order.
  for (const MaterialData& material : materials) {
    if (!HasMatchingAttribute(*material, sampler)) continue;
    const DataList& value = material->attributes.at(sampler.name);
    Assert(value.len == 1, {"renderer", 245, 13}, "value.len == 1",
           Str("Mesh material attribute '", sampler.name, "' has texture-array, but only single textures are allowed"));
    textures.push_back(getValue<Texture>(value, 0));
    foundTexture = true;
  }
  Assert(foundTexture, {"renderer", 249, 9}, "foundTexture",
         Str("No texture found in shaderGlobals or materials for '", sampler.name, "'"));
  return textures;
}

// A draw reads every input of its pipeline for each vertex or instance: a missing attribute, one of
// another type or one with too few values would make the GPU read another mesh's data or past the
// buffer's end.
void AssertDrawable(const MeshObject& mesh, const ShaderConfiguration& shader) {
  // Each input is looked up in vertex data first, then instance data, so a name present in both
  // resolves to the per-vertex list.
  for (const ShaderAttribute& input : shader.inputs) {
    const DataList* list = mesh.vertexData.find(input.name);
    if (list == nullptr) list = mesh.instanceData.find(input.name);
    auto refuse = [&](const std::string& reason) {
      RaiseException(Str("Mesh '", mesh.name, "' cannot be drawn with shader '", shader.name, "': ", reason));
    };
    // The checks below dereference list, so they rely on refuse not returning.
    if (list == nullptr) refuse(Str("it has no attribute '", input.name, "'"));
    if (list->theType != input.theType)
      refuse(Str("its attribute '", input.name, "' holds ", toString(list->theType), " values, the shader reads ",
                 toString(input.theType)));
    // Per-instance inputs need a value for every instance, active or not; per-vertex ones need
    // vertexCount values: a 24-vertex mesh with 3 instances needs at least 24 normals and 3
    // transforms.
    const int64_t read = input.perInstance ? InstanceCount(mesh) : mesh.vertexCount;
    if (list->len < read)
      refuse(Str("its attribute '", input.name, "' has ", list->len, " values, a draw reads ", read));
  }
}

}  // namespace

std::vector<ShaderPipeline> ShadersForScene(std::span<const ShaderPipeline> shaderPipelines, const SceneObject& scene) {
  std::vector<ShaderPipeline> used;
  // The render pass's order is kept; only pipelines whose material type the scene uses remain.
  for (const ShaderPipeline& pair : shaderPipelines)
    if (UsesMaterial(scene, pair.first)) used.push_back(pair);
  return used;
}

std::vector<ShaderAttribute> VertexInputsForScene(std::span<const ShaderPipeline> pipelines) {
  std::vector<ShaderAttribute> found;
  OrderedTable<size_t> byName;
  for (const auto& [type, pipeline] : pipelines) {
    for (const ShaderAttribute& input : pipeline.shaderConfiguration.inputs) {
      // byName maps each name to its position in found; the first pipeline to declare an input
      // fixes its definition and later declarations are checked against it.
      const size_t* at = byName.find(input.name);
      if (at == nullptr) {
        byName.insertOrAssign(input.name, found.size());
        found.push_back(input);
        continue;
      }
      const ShaderAttribute& first = found[*at];
      AssertSameInput(input.name == first.name, 101, "input.name == found[input.name].name", input, input.name,
                      first.name);
      AssertSameInput(input.theType == first.theType, 102, "input.theType == found[input.name].theType", input,
                      std::string(toString(input.theType)), std::string(toString(first.theType)));
      AssertSameInput(input.arrayCount == first.arrayCount, 103, "input.arrayCount == found[input.name].arrayCount",
                      input, std::to_string(input.arrayCount), std::to_string(first.arrayCount));
      AssertSameInput(input.memoryPerformanceHint == first.memoryPerformanceHint, 104,
                      "input.memoryPerformanceHint == found[input.name].memoryPerformanceHint", input,
                      std::string(toString(input.memoryPerformanceHint)),
                      std::string(toString(first.memoryPerformanceHint)));
    }
  }
  return found;
}

SceneLayout LayoutScene(SceneObject& scene, std::span<const ShaderPipeline> shaderPipelines) {
  SceneLayout layout;

  // Materials, and the distinct meshes in first-use order.
  std::unordered_map<const MeshObject*, size_t> meshPosition;
  // For scene meshes [A, B, A], layout.meshes becomes [A, B] and entryMesh [0, 1, 0]: the repeated
  // entry reuses A's slots.
  std::vector<size_t> entryMesh;  // per scene mesh entry
  for (const Mesh& mesh : scene.meshes) {
    if (mesh->material == nullptr)
      RaiseAssertion({"renderer", 116, 5}, "mesh.material != nil",
                     Str("Mesh ", toString(*mesh), " has no material assigned"));
    std::vector<MaterialData>& list = MaterialsOf(layout, mesh->material->theType);
    // Materials are deduplicated per type in first-use order; that order is what MaterialIndexOf
    // reports.
    if (std::find(list.begin(), list.end(), mesh->material) == list.end()) list.push_back(mesh->material);
    // Keyed by the object's address, so one MeshObject added twice is laid out once.
    auto [it, added] = meshPosition.emplace(mesh.get(), layout.meshes.size());
    if (added) layout.meshes.push_back(MeshLayout{mesh, {}, 0, InstanceCount(*mesh)});
    entryMesh.push_back(it->second);
  }

  // Runs after every material is gathered, so the indices written are final, and before the slot
  // loop below, which must size the added attributes too.
  for (MeshLayout& m : layout.meshes) AddEngineAttributes(layout, *m.mesh);

  for (MeshLayout& m : layout.meshes) {
    if (m.mesh->indexType == MeshIndexType::None) continue;
    // Each indexed mesh starts at a multiple of its element size: a Tiny mesh of 3 bytes at 0
    // leaves size 3, so a following Small mesh starts at RoundUp(3, 2) = 4.
    layout.indexBufferSize = RoundUp(layout.indexBufferSize, IndexElementSize(m.mesh->indexType));
    m.indexOffset = layout.indexBufferSize;
    layout.indexBufferSize += IndexSize(*m.mesh);
  }

  const std::vector<ShaderPipeline> pipelines = ShadersForScene(shaderPipelines, scene);
  layout.vertexInputs = VertexInputsForScene(pipelines);
  for (size_t k = 0; k < layout.vertexInputs.size(); ++k)
    layout.inputIndex.insertOrAssign(layout.vertexInputs[k].name, k);

  // Every mesh is checked against each pipeline of its material type before any offset is
  // computed.
  for (const MeshLayout& m : layout.meshes)
    for (const auto& [type, pipeline] : pipelines)
      if (type == m.mesh->material->theType) AssertDrawable(*m.mesh, pipeline.shaderConfiguration);

  // Mesh after mesh, each mesh's inputs in input order, every piece starting 4-byte aligned.
  std::map<MemoryPerformanceHint, uint64_t> running;
  // Each mesh gets one slot per scene input, even an absent one (size 0, offset at the running
  // position, which does not advance), so slots stays indexable by inputIndex.
  for (MeshLayout& m : layout.meshes) {
    for (const ShaderAttribute& input : layout.vertexInputs) {
      const MemoryPerformanceHint hint = input.memoryPerformanceHint;
      VertexSlot slot{hint, running[hint], AttributeSize(*m.mesh, input.name)};
      if (slot.size > 0) {
        // The buffer size is the end of the last piece, unpadded: a 36-byte piece at 0 and a
        // 10-byte one at 36 give size 46, while the next mesh starts at 48.
        layout.vertexBufferSizes[hint] = slot.offset + slot.size;
        running[hint] = RoundUp(slot.offset + slot.size, 4);
      }
      m.slots.push_back(slot);
    }
  }

  // One draw record per scene entry, all entries of a mesh pointing at the same slots.
  for (size_t entry = 0; entry < entryMesh.size(); ++entry) {
    const MeshLayout& m = layout.meshes[entryMesh[entry]];
    const MeshObject& mesh = *m.mesh;
    const bool indexed = mesh.indexType != MeshIndexType::None;
    Drawable drawable =
        indexed ? Drawable::Indexed(static_cast<VkIndexType>(ToVulkan(mesh.indexType)), m.indexOffset) : Drawable();
    drawable.name = mesh.name;
    drawable.elementCount = indexed ? IndicesCount(mesh) : mesh.vertexCount;
    // The record draws only the active instances, while the slots were sized for every instance
    // counted at layout.
    drawable.instanceCount = ActiveInstanceCount(mesh);
    for (const auto& [type, pipeline] : pipelines) {
      // Offsets are kept per pipeline handle, each pipeline listing its own inputs in its
      // declaration order, resolved by name into the shared slots.
      std::vector<BufferOffset>& offsets = drawable.bufferOffsets[pipeline.vk];
      for (const ShaderAttribute& input : pipeline.shaderConfiguration.inputs) {
        const VertexSlot& slot = m.slots[layout.inputIndex.at(input.name)];
        offsets.push_back({input.name, input.memoryPerformanceHint, slot.offset});
      }
    }
    layout.drawables.emplace_back(std::move(drawable), entryMesh[entry]);
  }

  for (const auto& [type, pipeline] : pipelines) {
    PipelineLayout& p = layout.pipelines.emplace_back();
    p.materialType = type;
    p.pipeline = pipeline;
    const std::vector<MaterialData>& materials = MaterialsOf(layout, type);
    for (const ShaderAttribute& sampler : pipeline.shaderConfiguration.samplers) {
      std::vector<Texture> textures = SamplerTextures(scene, materials, sampler);
      const uint64_t n = textures.size();
      // arrayCount 0 means exactly one texture; otherwise up to arrayCount: 4 slots with 3
      // materials fit, 0 slots with 2 textures fail.
      const bool fits = (sampler.arrayCount == 0 && n == 1) || sampler.arrayCount >= n;
      Assert(fits, {"renderer", 251, 7},
             "(shaderSampler.arrayCount == 0 and textures.len == 1) or shaderSampler.arrayCount >= textures.len",
             Str("Shader assigned to render '", toString(type), "' expected ", sampler.arrayCount, " textures for '",
                 sampler.name, "' but got ", n));
      p.textures.insertOrAssign(sampler.name, std::move(textures));
    }
    // The pipeline's uniform buffer holds all its uniforms back to back.
    p.uniformSize = Size(std::span<const ShaderAttribute>(pipeline.shaderConfiguration.uniforms));
  }
  return layout;
}

size_t MeshPosition(const SceneLayout& layout, const MeshObject& mesh) {
  // Linear search by object address, matching how LayoutScene deduplicated meshes.
  for (size_t i = 0; i < layout.meshes.size(); ++i)
    if (layout.meshes[i].mesh.get() == &mesh) return i;
  RaiseKeyError(mesh.name);
}

uint64_t VertexBufferOffset(const SceneLayout& layout, const MeshObject& mesh, std::string_view input) {
  // An input the layout does not have fails in inputIndex.at.
  return layout.meshes[MeshPosition(layout, mesh)].slots[layout.inputIndex.at(input)].offset;
}

DataList GatherUniform(const SceneObject& scene, std::span<const MaterialData> materials,
                       const ShaderAttribute& uniform) {
  // Starts empty, of the uniform's type, so material values can be appended to it.
  DataList value = InitDataList(uniform.theType, 0);
  if (const DataList* global = scene.shaderGlobals.find(uniform.name)) {
    // A global must match the uniform's type; its values are copied into the result whole.
    Assert(global->theType == uniform.theType, {"renderer", 355, 13},
           "scene.shaderGlobals[uniform.name].thetype == uniform.thetype");
    value = Copy(*global);
  } else {
    bool foundValue = false;
    for (const MaterialData& material : materials) {
      if (!HasMatchingAttribute(*material, uniform)) continue;
      // Values are appended in materials order; materials lacking the attribute add nothing.
      AppendValues(value, material->attributes.at(uniform.name));
      foundValue = true;
    }
    Assert(foundValue, {"renderer", 363, 13}, "foundValue",
           Str("Uniform '", uniform.name, "' not found in scene shaderGlobals or materials"));
  }

  const int64_t count = value.len;
  const int64_t slots = uniform.arrayCount;
  auto lengthText = [&](std::string_view kind) {
    return Str("Uniform '", uniform.name, "' found has ", kind, " (shader declares ", slots,
               " but shaderGlobals and materials provide ", count, ")");
  };
  // arrayCount 0 accepts exactly one value; otherwise up to arrayCount: 8 slots with 5 values
  // pass, and the shortfall is only logged below.
  if (!((slots == 0 && count == 1) || count <= slots))
    RaiseAssertion({"renderer", 364, 11},
                   "(uniform.arrayCount == 0 and value.len == 1) or value.len <= uniform.arrayCount",
                   lengthText("wrong length"));
  if (count < slots && LogEnabled(LogLevel::lvlDebug)) LogDebug(lengthText("short length"));

  const uint64_t valueSize = Size(value);
  const uint64_t uniformSize = Size(uniform);
  auto sizeText = [&] {
    return Str("During uniform update: gathered value has size ", valueSize, " but uniform expects size ", uniformSize);
  };
  // Byte sizes are checked separately: a larger value fails, a smaller one is allowed and only
  // logged.
  if (valueSize > uniformSize) RaiseAssertion({"renderer", 367, 11}, "value.Size <= uniform.Size", sizeText());
  // Guarded so toString of the value is built only when debug logging is on.
  if (LogEnabled(LogLevel::lvlDebug)) {
    if (valueSize < uniformSize) LogDebug(sizeText());
    LogDebug("  update uniform '", uniform.name, "' with value: ", toString(value));
  }
  return value;
}

}  // namespace vondrel
