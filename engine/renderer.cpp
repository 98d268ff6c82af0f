// The renderer's GPU work: start-up, a scene's buffers, textures and descriptor sets, the per-frame
// uploads of what changed, the recording of a frame, and the freeing of a scene.
#include "renderer.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/strformat.hpp"
#include "vulkan/physicaldevice.hpp"

namespace vondrel {

// When afterRenderPass is set, Render ends the render pass itself, hands the command buffer and
// swapchain to it, and ends the buffer instead of calling EndRenderCommands.
RendererTestSwitches rendererTestSwitches;

namespace {

// Vertex data with this hint gets one device-local buffer shared by every frame in flight; other
// hints get one copy per frame.
constexpr auto FAST_READ = MemoryPerformanceHint::PreferFastRead;

// Looks up the scene's data; a scene that was never set up raises an assertion with the caller's
// own location and condition text.
SceneData& SetUpScene(Renderer& renderer, const Scene& scene, AssertLocation at, std::string_view condition) {
  auto it = renderer.scenedata.find(scene);
  if (it == renderer.scenedata.end()) RaiseAssertion(at, condition);
  return it->second;
}

// The upload of an attribute whose size no longer matches its slot would spill into the next mesh's
// data (instances added after the scene was loaded, for example).
[[noreturn]] void RaiseSlotMismatch(const MeshObject& mesh, std::string_view attribute, uint64_t size,
                                    uint64_t slotSize) {
  RaiseException(Str("Mesh '", mesh.name, "' attribute '", attribute, "' has ", size, " bytes but the scene laid out ",
                     slotSize, " bytes for it when it was loaded; load the scene again after changing its size"));
}

// Waits until the GPU no longer reads vertex data, so the shared device-local buffer can be written.
void VertexReadBarrier(const Renderer& renderer) {
  Assert(renderer.device.vk != VK_NULL_HANDLE, {"commandbuffer", 59, 5}, "renderer.device.vk.Valid");
  Assert(renderer.queue.vk != VK_NULL_HANDLE, {"commandbuffer", 60, 5}, "renderer.queue.vk.Valid");
  WithSingleUseCommandBuffer(renderer.device, renderer.queue, [](VkCommandBuffer commandBuffer) {
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_READ_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    const VkPipelineStageFlagBits src[] = {VK_PIPELINE_STAGE_VERTEX_INPUT_BIT};
    const VkPipelineStageFlagBits dst[] = {VK_PIPELINE_STAGE_TRANSFER_BIT};
    PipelineBarrier(commandBuffer, src, dst, std::span<const VkMemoryBarrier>(&barrier, 1));
  });
}

// SetData that counts the writes and bytes (for tests and benchmarks).
void CountedSetData(uint64_t& writes, uint64_t& bytes, const Buffer& dst, const Queue& queue, const void* src,
                    uint64_t size, uint64_t offset) {
  // Empty writes are neither issued nor counted, so the counters show only real copies.
  if (size == 0) return;
  SetData(dst, queue, src, size, offset);
  writes += 1;
  bytes += size;
}

// The renderer switches to the fresh swapchain before the wait; the old one is freed only once the
// device is idle, since frames in flight may still use it.
void ReplaceSwapchain(Renderer& renderer, Swapchain fresh) {
  Swapchain old = std::move(renderer.swapchain);
  renderer.swapchain = std::move(fresh);
  vkDeviceWaitIdle(renderer.device.vk);
  Destroy(old);
}

// The uploaded texture equal to this one (same kind, name, sampler and image), uploaded once per set-up.
const VulkanTexture& Uploaded(Renderer& renderer, std::vector<std::pair<Texture, VulkanTexture>>& uploaded,
                              const Texture& texture) {
  // A linear search on Texture equality, so a texture named by two samplers or pipelines is
  // uploaded once. The returned reference lasts only until the next append, so callers copy it at
  // once.
  for (const auto& [cpu, gpu] : uploaded)
    if (cpu == texture) return gpu;
  uploaded.emplace_back(texture, UploadTexture(renderer.device, renderer.queue, texture));
  return uploaded.back().second;
}

ShaderData MakeShaderData(Renderer& renderer, const PipelineLayout& p,
                          std::vector<std::pair<Texture, VulkanTexture>>& uploaded) {
  const uint32_t frames = renderer.swapchain.inFlightFrames;
  ShaderData sd;
  for (const auto& [sampler, textures] : p.textures) {
    std::vector<VulkanTexture>& list = sd.textures[sampler];
    for (const Texture& texture : textures) list.push_back(Uploaded(renderer, uploaded, texture));
  }
  // One uniform buffer per frame in flight, each uniformSize bytes; a pipeline without uniforms
  // gets none, and UpdateUniformData skips it.
  if (p.uniformSize > 0)
    for (uint32_t f = 0; f < frames; ++f)
      sd.uniformBuffers.push_back(
          CreateBuffer(renderer.device, p.uniformSize, {VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT}, true, true, true));
  // One owed flag per uniform per frame, all clear at first.
  sd.owedUniforms.assign(frames, std::vector<uint8_t>(p.pipeline.shaderConfiguration.uniforms.size(), 0));

  std::vector<VkDescriptorPoolSize> poolSizes = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, frames}};
  uint32_t samplerCount = 0;
  for (const Descriptor& d : p.pipeline.descriptorSetLayout.descriptors)
    if (d.thetype() == DescriptorType::ImageSampler) samplerCount += d.count;
  // For example, 2 frames and sampler descriptors of counts 3 and 1 make 8 combined image
  // samplers, next to 2 uniform-buffer descriptors.
  if (samplerCount > 0) poolSizes.push_back({VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, samplerCount * frames});
  sd.descriptorPool = CreateDescriptorSetPool(renderer.device, poolSizes, 1000);
  sd.descriptorSets =
      SetupDescriptors(p.pipeline, sd.descriptorPool, sd.uniformBuffers, sd.textures, frames, renderer.emptyTexture);
  for (const DescriptorSet& set : sd.descriptorSets) WriteDescriptorSet(set, 0);
  return sd;
}

// Sets at to the type's index in layout.materials. When the type is absent, at ends equal to the
// list's size and an empty list is returned, which UpdateUniformData checks before indexing
// changedMaterialValues.
const std::vector<MaterialData>& MaterialsOfType(const SceneLayout& layout, const MaterialType& type, size_t& at) {
  for (at = 0; at < layout.materials.size(); ++at)
    if (layout.materials[at].first == type) return layout.materials[at].second;
  static const std::vector<MaterialData> none;
  return none;
}

}  // namespace

// >>start-up

Renderer InitRenderer(const Device& device, std::span<const ShaderPair> shaders, Vec4f clearColor, bool backFaceCulling,
                      bool vSync, int inFlightFrames, VkSampleCountFlagBits samples) {
  Assert(device.vk != VK_NULL_HANDLE, {"renderer", 67, 3}, "device.vk.Valid");
  Renderer renderer;
  renderer.device = device;
  renderer.renderPass = CreateRenderPass(device, shaders, clearColor, backFaceCulling, samples);
  const VkSurfaceFormatKHR surfaceFormat = FilterSurfaceFormat(
      GetSurfaceFormats(device.physicalDevice), VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
  // Other settings come from the arguments and the chosen sRGB format.
  std::optional<Swapchain> swapchain =
      // A negative count meets the swapchain's own check as 0 rather than as a huge unsigned one.
      CreateSwapchain(device, renderer.renderPass.vk, surfaceFormat, static_cast<uint32_t>(std::max(inFlightFrames, 0)),
                      samples, 3, VK_NULL_HANDLE, vSync);
  if (!swapchain) RaiseNoSwapchain();
  std::optional<Queue> queue = FirstGraphicsQueue(device);
  if (!queue) RaiseUnpackError();
  renderer.queue = *queue;
  // Sized by the swapchain's own frame count rather than the argument, because
  // currentFrameCommandBuffer indexes it by currentInFlight.
  renderer.commandBufferPool = CreateCommandBufferPool(device, queue->family, swapchain->inFlightFrames);
  renderer.swapchain = std::move(*swapchain);
  // Passed to SetupDescriptors for every scene, so it has to outlive all scenes; Destroy frees it
  // after them.
  renderer.emptyTexture = UploadTexture(device, renderer.queue, EMPTY_TEXTURE);
  return renderer;
}

bool HasScene(const Renderer& renderer, const Scene& scene) { return renderer.scenedata.contains(scene); }

std::vector<ShaderPipeline> shadersForScene(const Renderer& renderer, const SceneObject& scene) {
  return ShadersForScene(renderer.renderPass.shaderPipelines, scene);
}

std::vector<ShaderAttribute> vertexInputsForScene(const Renderer& renderer, const SceneObject& scene) {
  return VertexInputsForScene(shadersForScene(renderer, scene));
}

VkCommandBuffer currentFrameCommandBuffer(const Renderer& renderer) {
  // at() throws if currentInFlight is not below the pool's buffer count.
  return renderer.commandBufferPool.buffers.at(renderer.swapchain.currentInFlight);
}

// >>scene set-up

void SetupDrawableBuffers(Renderer& renderer, const Scene& scene) {
  // A scene is set up once. Its layout is fixed from here on, and later uploads refuse attributes
  // whose size changed.
  Assert(!renderer.scenedata.contains(scene), {"renderer", 110, 3}, "not (scene in renderer.scenedata)");
  const uint32_t frames = renderer.swapchain.inFlightFrames;
  SceneData data;
  data.layout = LayoutScene(*scene, renderer.renderPass.shaderPipelines);
  const SceneLayout& layout = data.layout;

  if (layout.indexBufferSize > 0) {
    data.indexBuffer =
        CreateBuffer(renderer.device, layout.indexBufferSize, {VK_BUFFER_USAGE_INDEX_BUFFER_BIT}, false, true, true);
    // One upload for all meshes: the buffer is device memory, each write a staging copy and a queue wait.
    std::vector<uint8_t> indices(layout.indexBufferSize, 0);
    // Meshes without indices leave their range zero-filled.
    for (const MeshLayout& m : layout.meshes) {
      if (m.mesh->indexType == MeshIndexType::None) continue;
      const RawData raw = GetRawIndexData(*m.mesh);
      if (raw.size > 0) std::memcpy(indices.data() + m.indexOffset, raw.data, raw.size);
    }
    SetData(data.indexBuffer, renderer.queue, indices.data(), indices.size());
  }

  // Host-visible vertex data is written every frame it changes, so each frame in flight has its own
  // copy; device-local data is written only after a queue wait, so one copy serves all frames.
  data.vertexBuffers.resize(frames);
  for (const auto& [hint, size] : layout.vertexBufferSizes) {
    if (hint == FAST_READ) {
      Buffer shared = CreateBuffer(renderer.device, size, {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT}, false, true, true);
      // The same Buffer value is copied into each frame's table, which is why Destroy frees
      // buffers by handle only once.
      for (VertexBuffers& buffers : data.vertexBuffers) buffers[hint] = shared;
    } else {
      for (VertexBuffers& buffers : data.vertexBuffers)
        buffers[hint] = CreateBuffer(renderer.device, size, {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT}, true, true, true);
    }
  }
  // Slot number = mesh index × input count + input index; with 3 meshes and 4 inputs there are 12
  // slots, and mesh 2 input 1 is slot 9.
  const size_t slotCount = layout.meshes.size() * layout.vertexInputs.size();
  // currentBytes holds how many leading bytes of each slot a frame's copy has. owedSlotFlags keeps
  // owedSlots free of duplicates.
  data.currentBytes.assign(frames, std::vector<uint64_t>(slotCount, 0));
  data.owedSlotFlags.assign(frames, std::vector<uint8_t>(slotCount, 0));
  data.owedSlots.assign(frames, {});

  // Shared by all pipelines of the scene, so equal textures are uploaded once per scene.
  std::vector<std::pair<Texture, VulkanTexture>> uploaded;
  for (const PipelineLayout& p : layout.pipelines)
    data.shaderData.emplace(p.pipeline.vk, MakeShaderData(renderer, p, uploaded));
  // One changed-name list per material type, at the same index as layout.materials.
  data.changedMaterialValues.resize(layout.materials.size());

  renderer.scenedata.emplace(scene, std::move(data));
}

// >>frame

bool StartNewFrame(Renderer& renderer) {
  // On a failed acquire it waits for the device, rebuilds the swapchain and tries once more. If it
  // returns false, nextFrameReady stays false and Render would assert, so the caller must skip the
  // frame.
  if (AcquireNextFrame(renderer.swapchain)) {
    renderer.nextFrameReady = true;
    return true;
  }
  vkDeviceWaitIdle(renderer.device.vk);
  std::optional<Swapchain> fresh = Recreate(renderer.swapchain);
  if (!fresh) return false;
  ReplaceSwapchain(renderer, std::move(*fresh));
  if (!AcquireNextFrame(renderer.swapchain)) return false;
  renderer.nextFrameReady = true;
  return true;
}

// Dirty (or, when forced, all) attributes of each mesh are written into the current frame's copy
// and owed to the others. Then this frame's debts are paid, and the draw counts are set to the
// active instances.
void UpdateMeshData(Renderer& renderer, const Scene& scene, bool forceAll) {
  SceneData& data = SetUpScene(renderer, scene, {"renderer", 291, 3}, "scene in renderer.scenedata");
  SceneLayout& layout = data.layout;
  const uint32_t frames = renderer.swapchain.inFlightFrames;
  const uint32_t frame = renderer.swapchain.currentInFlight;
  const size_t inputs = layout.vertexInputs.size();
  bool waitedForReads = false;

  // The attribute's bytes; refused when they no longer fit the slot laid out at set-up.
  auto slotBytes = [&](size_t meshAt, size_t inputAt) {
    const MeshObject& mesh = *layout.meshes[meshAt].mesh;
    const VertexSlot& slot = layout.meshes[meshAt].slots[inputAt];
    const std::string& name = layout.vertexInputs[inputAt].name;
    const uint64_t size = AttributeSize(mesh, name);
    if (size != slot.size) RaiseSlotMismatch(mesh, name, size, slot.size);
    return size;
  };
  // Bytes [from, to) of the attribute into the frame's copy.
  auto upload = [&](size_t meshAt, size_t inputAt, uint32_t f, uint64_t from, uint64_t to) {
    const VertexSlot& slot = layout.meshes[meshAt].slots[inputAt];
    const auto* bytes =
        static_cast<const uint8_t*>(GetPointer(*layout.meshes[meshAt].mesh, layout.vertexInputs[inputAt].name));
    CountedSetData(data.uploads.vertexWrites, data.uploads.vertexBytes, data.vertexBuffers[f].at(slot.hint),
                   renderer.queue, bytes + from, to - from, slot.offset + from);
  };
  auto owe = [&](uint32_t f, uint32_t slotAt) {
    if (data.owedSlotFlags[f][slotAt]) return;
    data.owedSlotFlags[f][slotAt] = 1;
    data.owedSlots[f].push_back(slotAt);
  };
  // A changed attribute: whole into every copy when forced, else the active part into this frame's
  // copy, owed in full to the others.
  auto write = [&](size_t meshAt, size_t inputAt) {
    const uint64_t size = slotBytes(meshAt, inputAt);
    if (size == 0) return;
    // The shared buffer has no per-frame state: at most one barrier per call, a whole write
    // through the current frame's table, and nothing owed.
    if (layout.meshes[meshAt].slots[inputAt].hint == FAST_READ) {
      // Shared by all frames in flight: wait until none reads it (also when it is mappable). Written
      // whole: it changes seldom, and each change waits for the queue anyway.
      if (!waitedForReads) {
        VertexReadBarrier(renderer);
        waitedForReads = true;
      }
      upload(meshAt, inputAt, frame, 0, size);
      return;
    }
    // For example, with 3 frames, frame 1 current, and an attribute of 1200 bytes of which 400 are
    // active: frame 1 gets bytes 0–400, is marked as holding 400 and is owed the rest, while
    // frames 0 and 2 are reset to 0 and owed.
    const auto slotAt = static_cast<uint32_t>(meshAt * inputs + inputAt);
    const uint64_t active =
        forceAll ? size : ActiveAttributeSize(*layout.meshes[meshAt].mesh, layout.vertexInputs[inputAt].name);
    for (uint32_t f = 0; f < frames; ++f) {
      if (forceAll || f == frame) {
        upload(meshAt, inputAt, f, 0, active);
        data.currentBytes[f][slotAt] = active;
        if (active < size) owe(f, slotAt);
      } else {
        data.currentBytes[f][slotAt] = 0;
        owe(f, slotAt);
      }
    }
  };

  for (size_t i = 0; i < layout.meshes.size(); ++i) {
    MeshObject& mesh = *layout.meshes[i].mesh;
    // Transforms are refreshed on every call, before the dirty list is read.
    if (mesh.instanceData.contains("transform") || mesh.vertexData.contains("transform"))
      UpdateInstanceTransforms(mesh, "transform");
    // Kept in a name, so the conditional below chooses between two lvalues and the dirty list is
    // iterated without a copy.
    const std::vector<std::string> all = forceAll ? Attributes(mesh) : std::vector<std::string>{};
    for (const std::string& name : forceAll ? all : mesh.dirtyAttributes) {
      const size_t* at = layout.inputIndex.find(name);
      if (at == nullptr) continue;  // no pipeline of the scene reads it
      if (LogEnabled(LogLevel::lvlDebug)) LogDebug("Update mesh attribute ", name);
      write(i, *at);
    }
    // The dirty list is cleared even for attributes no pipeline reads, so they never come back.
    ClearDirtyAttributes(mesh);
  }

  // This frame's copy catches up with what other frames wrote and with instances that became active.
  // Only this copy is written, so paying a debt owes nothing to the others; a slot stays listed while
  // its copy is incomplete.
  std::vector<uint32_t>& owed = data.owedSlots[frame];
  // Compacts the list in place. For example, holding 400, with 800 active and a size of 1200:
  // bytes 400–800 are written and the slot stays listed. Once it holds all 1200 bytes, its flag is
  // cleared and it drops out. If active shrinks below current, nothing is written.
  size_t kept = 0;
  for (uint32_t slotAt : owed) {
    const size_t meshAt = slotAt / inputs, inputAt = slotAt % inputs;
    const uint64_t size = slotBytes(meshAt, inputAt);
    const uint64_t active = ActiveAttributeSize(*layout.meshes[meshAt].mesh, layout.vertexInputs[inputAt].name);
    uint64_t& current = data.currentBytes[frame][slotAt];
    if (current < active) {
      upload(meshAt, inputAt, frame, current, active);
      current = active;
    }
    if (current < size)
      owed[kept++] = slotAt;
    else
      data.owedSlotFlags[frame][slotAt] = 0;
  }
  owed.resize(kept);

  // Drawn as uploaded: the active instances, never more than were laid out.
  for (auto& [drawable, meshAt] : layout.drawables)
    drawable.instanceCount =
        std::min(ActiveInstanceCount(*layout.meshes[meshAt].mesh), layout.meshes[meshAt].instances);
}

void UpdateUniformData(Renderer& renderer, const Scene& scene, bool forceAll) {
  SceneData& data = SetUpScene(renderer, scene, {"renderer", 328, 3}, "scene in renderer.scenedata");
  const SceneLayout& layout = data.layout;
  const std::vector<std::string>& dirtyGlobals = scene->dirtyShaderGlobals;
  if (LogEnabled(LogLevel::lvlDebug)) {
    if (forceAll) {
      LogDebug("Update uniforms because 'forceAll' was given");
    } else if (!dirtyGlobals.empty()) {
      std::string names = "[";
      for (size_t i = 0; i < dirtyGlobals.size(); ++i) names += Str(i > 0 ? ", " : "", "\"", dirtyGlobals[i], "\"");
      LogDebug("Update uniforms because of dirty scene globals: ", names, "]");
    }
  }

  // Changed material values, gathered once per material type: two pipelines may serve one type.
  for (size_t t = 0; t < layout.materials.size(); ++t) {
    std::vector<std::string>& changed = data.changedMaterialValues[t];
    changed.clear();
    for (const MaterialData& material : layout.materials[t].second) {
      for (const std::string& name : material->dirtyAttributes)
        if (std::find(changed.begin(), changed.end(), name) == changed.end()) changed.push_back(name);
      ClearDirtyAttributes(*material);
    }
  }

  const uint32_t frames = renderer.swapchain.inFlightFrames;
  const uint32_t frame = renderer.swapchain.currentInFlight;
  for (const PipelineLayout& p : layout.pipelines) {
    ShaderData& sd = data.shaderData.at(p.pipeline.vk);
    // Pipelines without uniforms have no buffers and nothing to write.
    if (sd.uniformBuffers.empty()) continue;
    Assert(sd.uniformBuffers.at(frame).vk != VK_NULL_HANDLE, {"renderer", 344, 7},
           "shaderData.uniformBuffers[renderer.swapchain.currentInFlight].vk.Valid");
    if (forceAll)
      for (const Buffer& buffer : sd.uniformBuffers)
        Assert(buffer.vk != VK_NULL_HANDLE, {"renderer", 347, 11}, "buffer.vk.Valid");
    size_t typeAt = 0;
    const std::vector<MaterialData>& materials = MaterialsOfType(layout, p.materialType, typeAt);
    const std::vector<std::string>* changedValues =
        typeAt < data.changedMaterialValues.size() ? &data.changedMaterialValues[typeAt] : nullptr;

    // The offset advances by each uniform's size whether or not it is written, so uniforms sit in
    // declaration order.
    uint64_t offset = 0;
    const std::vector<ShaderAttribute>& uniforms = p.pipeline.shaderConfiguration.uniforms;
    for (size_t k = 0; k < uniforms.size(); ++k) {
      const ShaderAttribute& uniform = uniforms[k];
      const bool changed = forceAll ||
                           std::find(dirtyGlobals.begin(), dirtyGlobals.end(), uniform.name) != dirtyGlobals.end() ||
                           (changedValues && std::find(changedValues->begin(), changedValues->end(), uniform.name) !=
                                                 changedValues->end());
      // A change is written to the current frame and marked owed for the others. An owed uniform
      // is gathered again and written when its frame comes round. For example, with 2 frames, a
      // change in frame 0 sets the flag for frame 1, and the next call in frame 1 writes it even
      // if nothing changed.
      if (changed || sd.owedUniforms[frame][k]) {
        const DataList value = GatherUniform(*scene, materials, uniform);
        const void* bytes = GetPointer(value);
        const uint64_t size = Size(value);
        for (uint32_t f = 0; f < frames; ++f) {
          if (forceAll || f == frame) {
            CountedSetData(data.uploads.uniformWrites, data.uploads.uniformBytes, sd.uniformBuffers[f], renderer.queue,
                           bytes, size, offset);
            sd.owedUniforms[f][k] = 0;
          } else if (changed) {
            sd.owedUniforms[f][k] = 1;
          }
        }
      }
      offset += Size(uniform);
    }
  }
  // Scene globals are cleared only after every pipeline has compared against them.
  ClearDirtyShaderGlobals(*scene);
}

void Render(Renderer& renderer, const Scene& scene) {
  SceneData& data = SetUpScene(renderer, scene, {"renderer", 408, 3}, "scene in renderer.scenedata");
  Assert(renderer.nextFrameReady, {"renderer", 409, 3}, "renderer.nextFrameReady",
         "startNewFrame() must be called before calling render()");
  const uint32_t frame = renderer.swapchain.currentInFlight;
  VkCommandBuffer commandBuffer = currentFrameCommandBuffer(renderer);
  BeginRenderCommands(commandBuffer, renderer.renderPass, CurrentFramebuffer(renderer.swapchain), true);

  const VertexBuffers& vertexBuffers = data.vertexBuffers[frame];
  if (LogEnabled(LogLevel::lvlDebug)) {
    LogDebug("Scene buffers:");
    for (const auto& [hint, buffer] : vertexBuffers) LogDebug("  ", toString(hint), ": ", toString(buffer));
    LogDebug("  Index buffer: ", toString(data.indexBuffer));
  }

  // Each pipeline in the render pass that the scene uses is bound with this frame's descriptor
  // set, then draws the visible meshes whose material type matches.
  for (const auto& [materialType, pipeline] : renderer.renderPass.shaderPipelines) {
    auto shader = data.shaderData.find(pipeline.vk);
    if (shader == data.shaderData.end()) continue;  // the scene does not use this material type
    if (LogEnabled(LogLevel::lvlDebug)) LogDebug("Start shaderPipeline for '", toString(materialType), "'");
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.vk);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.layout, 0, 1,
                            &shader->second.descriptorSets.at(frame).vk, 0, nullptr);
    for (const auto& [drawable, meshAt] : data.layout.drawables) {
      const MeshObject& mesh = *data.layout.meshes[meshAt].mesh;
      if (!mesh.visible || !mesh.material || !(mesh.material->theType == materialType)) continue;
      // An empty mesh (a text without slots) draws nothing, and its offsets may lie at a buffer's end.
      if (drawable.elementCount == 0 || drawable.instanceCount == 0) continue;
      Draw(drawable, commandBuffer, vertexBuffers, data.indexBuffer, pipeline.vk);
    }
  }

  if (rendererTestSwitches.afterRenderPass) {
    vkCmdEndRenderPass(commandBuffer);
    rendererTestSwitches.afterRenderPass(commandBuffer, renderer.swapchain);
    (void)vkEndCommandBuffer(commandBuffer);
  } else {
    EndRenderCommands(commandBuffer);
  }
  // A failed present rebuilds the swapchain; if rebuilding fails, the old one is kept.
  if (!Swap(renderer.swapchain, renderer.queue, commandBuffer)) {
    std::optional<Swapchain> fresh = Recreate(renderer.swapchain);
    if (fresh) ReplaceSwapchain(renderer, std::move(*fresh));
  }
  // With 3 frames in flight, the index cycles 0, 1, 2, 0.
  renderer.swapchain.currentInFlight = (renderer.swapchain.currentInFlight + 1) % renderer.swapchain.inFlightFrames;
  // Cleared, so the next Render needs another StartNewFrame.
  renderer.nextFrameReady = false;
}

// >>freeing

void Destroy(Renderer& renderer, const Scene& scene) {
  // The device is idle before anything is freed; an unknown scene returns after that wait.
  vkDeviceWaitIdle(renderer.device.vk);
  auto it = renderer.scenedata.find(scene);
  if (it == renderer.scenedata.end()) return;
  SceneData& data = it->second;
  std::vector<VkBuffer> destroyedBuffers;  // the device-local buffer is shared by every frame's table
  for (VertexBuffers& buffers : data.vertexBuffers) {
    for (auto& [hint, buffer] : buffers) {
      // The shared device-local buffer appears in every frame's table, so handles already freed
      // are skipped.
      if (std::find(destroyedBuffers.begin(), destroyedBuffers.end(), buffer.vk) != destroyedBuffers.end()) continue;
      Assert(buffer.vk != VK_NULL_HANDLE, {"renderer", 459, 5}, "buffer.vk.Valid");
      destroyedBuffers.push_back(buffer.vk);
      Destroy(buffer);
    }
  }
  // The index buffer exists only when the layout had index bytes.
  if (data.indexBuffer.vk != VK_NULL_HANDLE) Destroy(data.indexBuffer);
  std::vector<VkImage> destroyedImages;  // textures shared between samplers and pipelines go once
  for (auto& [pipeline, sd] : data.shaderData) {
    for (Buffer& buffer : sd.uniformBuffers) {
      Assert(buffer.vk != VK_NULL_HANDLE, {"renderer", 471, 7}, "buffer.vk.Valid");
      Destroy(buffer);
    }
    for (auto& [sampler, textures] : sd.textures) {
      for (VulkanTexture& texture : textures) {
        if (std::find(destroyedImages.begin(), destroyedImages.end(), texture.image.vk) != destroyedImages.end())
          continue;
        destroyedImages.push_back(texture.image.vk);
        Destroy(texture);
      }
    }
    Destroy(sd.descriptorPool);
  }
  renderer.scenedata.erase(it);
}

void Destroy(Renderer& renderer) {
  vkDeviceWaitIdle(renderer.device.vk);
  while (!renderer.scenedata.empty()) {
    const Scene scene = renderer.scenedata.begin()->first;  // a copy: erasing the entry ends the key
    Destroy(renderer, scene);
  }
  // Scenes are freed first, since their descriptor sets were set up with emptyTexture.
  Destroy(renderer.emptyTexture);
  Destroy(renderer.commandBufferPool);
  Destroy(renderer.swapchain);
  Destroy(renderer.renderPass);
}

}  // namespace vondrel
