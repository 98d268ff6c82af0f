// Graphics pipelines: one per shader configuration, with its shader modules, its vertex input (one
// binding per shader input), fixed alpha blending, dynamic viewport and scissor, no depth test, and a
// descriptor set layout of one uniform block followed by one combined image sampler per texture slot.
// SetupDescriptors fills one descriptor set per frame in flight with a scene's buffers and textures.
//
// The program makes its pipelines with the render pass and destroys them with it, at shutdown.
// Result codes are not examined. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/ordered_table.hpp"
#include "core/vulkanapi.hpp"
#include "vulkan/buffer.hpp"
#include "vulkan/descriptor.hpp"
#include "vulkan/device.hpp"
#include "vulkan/image.hpp"
#include "vulkan/shader.hpp"

namespace vondrel {

struct Pipeline {
  Device device;
  VkPipeline vk = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  ShaderConfiguration shaderConfiguration;
  std::pair<ShaderModule, ShaderModule> shaderModules;  // vertex, fragment
  DescriptorSetLayout descriptorSetLayout;
};

// Sampler name to the scene's textures for it, one per array element in material order.
using SceneTextures = OrderedTable<std::vector<VulkanTexture>>;

// The descriptors of a configuration in binding order: "Uniforms" (count 1, the summed size of the
// uniforms) when it has any, then one ImageSampler per sampler (count = arrayCount, or 1 for 0); all
// read by the vertex and the fragment stage, none pointing at a buffer or texture yet.
std::vector<Descriptor> PipelineDescriptors(const ShaderConfiguration& shaderConfiguration);

// Asserts "pipeline(59, 3) `renderPass.Valid` " and "pipeline(60, 3) `device.vk.Valid` ". A
// configuration whose sampler slots exceed the device's per-stage sampler limit raises "Exception"
// before any GPU object is made (drivers fail on such a layout rather than reject it).
Pipeline CreatePipeline(const Device& device, VkRenderPass renderPass, const ShaderConfiguration& shaderConfiguration,
                        uint32_t subpass, bool backFaceCulling, VkSampleCountFlagBits samples);

// Copies of the configuration's lists.
std::vector<ShaderAttribute> Inputs(const Pipeline& pipeline);
std::vector<ShaderAttribute> Uniforms(const Pipeline& pipeline);
std::vector<ShaderAttribute> Samplers(const Pipeline& pipeline);

// Points set i's uniform descriptor at buffers[i] (running offsets from 0; left without a buffer when
// buffers is empty) and each sampler slot k at texture k of the scene's entry for its name, or at the
// empty texture past the entry's end. A sampler name without an entry raises "Exception" with
// "Missing shader texture in scene: <name>, available are <names>".
void FillDescriptors(DescriptorSet& set, const Buffer* buffer, const SceneTextures& textures,
                     const VulkanTexture& emptyTexture);

// One set per frame in flight from the pool, filled (FillDescriptors) but not written: the caller
// writes each with WriteDescriptorSet. Asserts "pipeline(31, 3) `pipeline.vk.Valid` " and
// "pipeline(32, 3) `buffers.len == 0 or buffers.len == inFlightFrames` ".
std::vector<DescriptorSet> SetupDescriptors(const Pipeline& pipeline, const DescriptorPool& pool,
                                            std::span<const Buffer> buffers, const SceneTextures& textures,
                                            uint32_t inFlightFrames, const VulkanTexture& emptyTexture);

// Destroys the pipeline, its layout, its descriptor set layout and its shader modules.
void Destroy(Pipeline& pipeline);

}  // namespace vondrel
