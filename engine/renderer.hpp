// The renderer: the GPU side of drawing. It owns the render pass with one pipeline per material type,
// the swapchain, one command buffer per frame in flight and, per loaded scene, the scene's vertex,
// index and uniform buffers, textures and descriptor sets. Each frame it uploads what changed since
// the last upload and records the scene's draws.
//
// Setting a scene up is two steps: LayoutScene, a pure computation over the scene and the pipelines
// (materials, "materialIndex", buffer offsets and sizes, draw records, texture lists), and the GPU
// work that carries it out. Tests run the first without a GPU.
//
// Frames in flight: every buffer a frame reads is either written only while no frame may read it
// (device-local vertex data after a queue wait) or exists once per frame in flight (uniforms and
// host-visible vertex data). A value written into the current frame's copy is owed to the other
// copies, which receive it when their frame next comes round, before it is recorded.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/gpu_types.hpp"
#include "core/imagetypes.hpp"
#include "core/ordered_table.hpp"
#include "core/vector.hpp"
#include "material.hpp"
#include "mesh.hpp"
#include "scene.hpp"
#include "vulkan/buffer.hpp"
#include "vulkan/commandbuffer.hpp"
#include "vulkan/descriptor.hpp"
#include "vulkan/device.hpp"
#include "vulkan/drawable.hpp"
#include "vulkan/image.hpp"
#include "vulkan/pipeline.hpp"
#include "vulkan/renderpass.hpp"
#include "vulkan/swapchain.hpp"

namespace vondrel {

using ShaderPipeline = std::pair<MaterialType, Pipeline>;

// >>scene layout (pure)

// Where one input's data of one mesh lives in the vertex buffer of its hint.
struct VertexSlot {
  MemoryPerformanceHint hint = MemoryPerformanceHint::PreferFastRead;
  uint64_t offset = 0;  // bytes
  uint64_t size = 0;    // bytes laid out; 0 when the mesh lacks the input
};

// One distinct mesh of the scene: a mesh added twice is laid out once and drawn twice from one place.
struct MeshLayout {
  Mesh mesh;
  std::vector<VertexSlot> slots;  // one per scene input, in the order of SceneLayout::vertexInputs
  uint64_t indexOffset = 0;       // bytes into the index buffer, when indexed
  int64_t instances = 0;          // instances laid out: no draw reads more
};

// What one pipeline of the scene needs besides vertex data.
struct PipelineLayout {
  MaterialType materialType;
  Pipeline pipeline;
  uint64_t uniformSize = 0;                     // bytes: its uniforms back to back
  OrderedTable<std::vector<Texture>> textures;  // sampler name -> textures, in binding order
};

struct SceneLayout {
  // Material type -> its distinct materials in first-use order: a material's position is its meshes'
  // "materialIndex".
  std::vector<std::pair<MaterialType, std::vector<MaterialData>>> materials;
  std::vector<ShaderAttribute> vertexInputs;                    // vertexInputsForScene
  OrderedTable<size_t> inputIndex;                              // input name -> position in vertexInputs
  std::map<MemoryPerformanceHint, uint64_t> vertexBufferSizes;  // only hints with data
  uint64_t indexBufferSize = 0;                                 // 0: no index buffer
  std::vector<MeshLayout> meshes;                               // distinct meshes, in first-use order
  // Per scene mesh entry: record, position in meshes. A record's instanceCount is the mesh's active
  // instances, brought up to date by every UpdateMeshData together with the uploads it draws.
  std::vector<std::pair<Drawable, size_t>> drawables;
  std::vector<PipelineLayout> pipelines;                        // shadersForScene order
};

// The pipelines of the render pass whose material type the scene uses, in render-pass order.
std::vector<ShaderPipeline> ShadersForScene(std::span<const ShaderPipeline> shaderPipelines, const SceneObject& scene);

// The distinct inputs of the pipelines by name, in order of first appearance. Inputs of one name must
// agree in name, type, array count and memory hint (assertions "renderer(101, 9)" to "renderer(104, 9)").
std::vector<ShaderAttribute> VertexInputsForScene(std::span<const ShaderPipeline> pipelines);

// Lays the scene out for the pipelines of the render pass. Adds the engine's instance attributes to
// its meshes: "transform" (identity per instance) when missing, and "materialIndex", written at every
// layout so that a mesh laid out again among other materials draws with its own. Checks every
// mesh's material ("renderer(116, 5)"), that each mesh has every input its pipelines read, with their
// type and enough values ("Exception"), and each sampler's texture count ("renderer(251, 7)").
SceneLayout LayoutScene(SceneObject& scene, std::span<const ShaderPipeline> shaderPipelines);

// The offset of a mesh's data of an input; "KeyError" for a mesh or input the layout does not have.
uint64_t VertexBufferOffset(const SceneLayout& layout, const MeshObject& mesh, std::string_view input);

// The position of the mesh in layout.meshes; "KeyError" when absent.
size_t MeshPosition(const SceneLayout& layout, const MeshObject& mesh);

// The value a uniform receives: the scene's shader global of its name, else the values of every
// material of the type (in materialIndex order) that has a matching attribute. Fails
// "renderer(355, 13)", "renderer(363, 13) `foundValue` ", "renderer(364, 11)" and "renderer(367, 11)".
DataList GatherUniform(const SceneObject& scene, std::span<const MaterialData> materials,
                       const ShaderAttribute& uniform);

// >>renderer

// Per pipeline of a loaded scene.
struct ShaderData {
  DescriptorPool descriptorPool;
  std::vector<DescriptorSet> descriptorSets;  // one per frame in flight
  std::vector<Buffer> uniformBuffers;         // one per frame in flight; empty without uniforms
  SceneTextures textures;                     // sampler name -> uploaded textures
  // Per frame in flight, per uniform: the current value has not reached that frame's buffer yet.
  std::vector<std::vector<uint8_t>> owedUniforms;
};

// The writes into a scene's GPU buffers since it was set up (each a SetData), for tests and benchmarks.
struct UploadCounts {
  uint64_t vertexWrites = 0;
  uint64_t vertexBytes = 0;
  uint64_t uniformWrites = 0;
  uint64_t uniformBytes = 0;
};

struct SceneData {
  SceneLayout layout;
  // Per frame in flight: the device-local buffer is shared, the host-visible one is the frame's own.
  std::vector<VertexBuffers> vertexBuffers;
  Buffer indexBuffer;  // valid only when a mesh is indexed
  std::map<VkPipeline, ShaderData> shaderData;
  // Per frame in flight, per host-visible slot (by mesh * inputs + input): how many leading bytes of
  // that frame's copy hold the mesh's current values. Slots short of their whole size are listed
  // (owedSlots, with owedSlotFlags marking the listed ones) until their copy is complete: a change
  // made in another frame is owed in full, and instances that become active need their values.
  std::vector<std::vector<uint64_t>> currentBytes;
  std::vector<std::vector<uint8_t>> owedSlotFlags;
  std::vector<std::vector<uint32_t>> owedSlots;
  UploadCounts uploads;
  // Per material type (as in layout.materials): the values changed since the last uniform upload;
  // scratch of UpdateUniformData, kept so that a quiet frame allocates nothing.
  std::vector<std::vector<std::string>> changedMaterialValues;
};

struct Renderer {
  Device device;
  RenderPass renderPass;
  Swapchain swapchain;
  std::unordered_map<Scene, SceneData, SceneHash> scenedata;
  VulkanTexture emptyTexture;
  Queue queue;
  CommandBufferPool commandBufferPool;
  bool nextFrameReady = false;
};

// >>test switches

struct RendererTestSwitches {
  // Called in every recorded frame after the render pass, with the frame's command buffer and the
  // swapchain (whose current image holds the frame, in present layout): tests record a copy of it.
  std::function<void(VkCommandBuffer, const Swapchain&)> afterRenderPass;
};
extern RendererTestSwitches rendererTestSwitches;

// Asserts "renderer(67, 3) `device.vk.Valid` "; raises "Unable to create swapchain" when the window
// yields none and "UnpackDefect" when the device has no graphics queue.
Renderer InitRenderer(const Device& device, std::span<const ShaderPair> shaders, Vec4f clearColor, bool backFaceCulling,
                      bool vSync, int inFlightFrames, VkSampleCountFlagBits samples);

bool HasScene(const Renderer& renderer, const Scene& scene);
std::vector<ShaderPipeline> shadersForScene(const Renderer& renderer, const SceneObject& scene);
std::vector<ShaderAttribute> vertexInputsForScene(const Renderer& renderer, const SceneObject& scene);

// Lays the scene out and makes its GPU objects; the index buffer is filled, vertex and uniform
// buffers wait for the forced UpdateMeshData and UpdateUniformData. "renderer(110, 3)" when set up.
void SetupDrawableBuffers(Renderer& renderer, const Scene& scene);

// Waits for the current frame's fence and acquires an image, re-creating the swapchain once when
// that fails. False when no frame can be drawn (for example a zero-sized window).
bool StartNewFrame(Renderer& renderer);

// Writes the changed mesh attributes (all with forceAll) into the scene's vertex buffers. An
// attribute whose size differs from the slot laid out at set-up is refused ("Exception"). Unforced,
// the host-visible copies receive only the values of a mesh's active instances, and the draw records
// draw that many instances.
void UpdateMeshData(Renderer& renderer, const Scene& scene, bool forceAll);

// Writes the changed shader globals and material values (all with forceAll, into every frame's
// buffer) into the uniform buffers.
void UpdateUniformData(Renderer& renderer, const Scene& scene, bool forceAll);

// Records, submits and presents one frame of the scene; needs StartNewFrame first
// ("renderer(409, 3)").
void Render(Renderer& renderer, const Scene& scene);

// Frees the scene's GPU objects (shared textures once) and forgets the scene.
void Destroy(Renderer& renderer, const Scene& scene);

// Waits for the device, then destroys everything the renderer made: each scene's GPU objects, the
// empty texture, the command buffers, the swapchain and the render pass with its pipelines.
void Destroy(Renderer& renderer);

VkCommandBuffer currentFrameCommandBuffer(const Renderer& renderer);

}  // namespace vondrel
