// Graphics pipelines and the filling of their descriptor sets.
#include "vulkan/pipeline.hpp"

#include <string>

#include "core/errors.hpp"
#include "core/strformat.hpp"
#include "vulkan/instance.hpp"

namespace vondrel {

namespace {

// Every descriptor is visible to both the vertex and the fragment stage, which is why samplerSlots
// counts all sampler descriptors against the per-stage limit.
const std::vector<VkShaderStageFlagBits> ALL_STAGES = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT};

// ["a", "b"]: the names of the scene's texture table, in its order.
std::string namesText(const SceneTextures& textures) {
  std::string text = "[";
  for (const auto& [name, list] : textures) {
    // size() > 1 means an entry already follows the opening bracket; names "a" and "b" give ["a",
    // "b"], an empty table gives [].
    if (text.size() > 1) text += ", ";
    text += '"' + name + '"';
  }
  return text + "]";
}

// Sampler descriptors that every stage of this pipeline sees at once.
uint32_t samplerSlots(std::span<const Descriptor> descriptors) {
  uint32_t slots = 0;
  for (const Descriptor& d : descriptors)
    if (d.thetype() == DescriptorType::ImageSampler) slots += d.count;
  return slots;
}

}  // namespace

std::vector<Descriptor> PipelineDescriptors(const ShaderConfiguration& shaderConfiguration) {
  std::vector<Descriptor> descriptors;
  // The uniforms become one uniform descriptor sized by Size over all of them, placed before the
  // samplers and only when there is at least one uniform.
  if (!shaderConfiguration.uniforms.empty())
    descriptors.push_back(Descriptor::Uniform("Uniforms", 1, ALL_STAGES, Size(shaderConfiguration.uniforms)));
  // One descriptor per sampler in declaration order, an arrayCount of 0 meaning a single sampler.
  for (const ShaderAttribute& sampler : shaderConfiguration.samplers)
    descriptors.push_back(
        Descriptor::ImageSampler(sampler.name, sampler.arrayCount == 0 ? 1 : sampler.arrayCount, ALL_STAGES));
  return descriptors;
}

Pipeline CreatePipeline(const Device& device, VkRenderPass renderPass, const ShaderConfiguration& shaderConfiguration,
                        uint32_t subpass, bool backFaceCulling, VkSampleCountFlagBits samples) {
  Assert(renderPass != VK_NULL_HANDLE, {"pipeline", 59, 3}, "renderPass.Valid");
  Assert(device.vk != VK_NULL_HANDLE, {"pipeline", 60, 3}, "device.vk.Valid");

  std::vector<Descriptor> descriptors = PipelineDescriptors(shaderConfiguration);
  // Counted before any Vulkan object is made, so the exception for too many samplers leaves
  // nothing created by this function.
  const uint32_t slots = samplerSlots(descriptors);
  const uint32_t limit = device.physicalDevice.properties.limits.maxPerStageDescriptorSamplers;
  if (slots > limit)
    RaiseException(Str("Shader '", shaderConfiguration.name, "' has ", slots, " sampler slots, the device allows ",
                       limit, " per stage"));

  Pipeline pipeline;
  pipeline.device = device;
  pipeline.shaderModules = CreateShaderModules(device, shaderConfiguration);
  pipeline.shaderConfiguration = shaderConfiguration;
  // descriptors is moved only after samplerSlots has read it.
  pipeline.descriptorSetLayout = CreateDescriptorSetLayout(device, std::move(descriptors));

  VkPipelineLayoutCreateInfo layoutInfo{};
  layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  layoutInfo.setLayoutCount = 1;
  // Points into the pipeline's own layout, so its one descriptor set layout is set 0 of the
  // pipeline layout.
  layoutInfo.pSetLayouts = &pipeline.descriptorSetLayout.vk;
  layoutInfo.pushConstantRangeCount = 0;
  layoutInfo.pPushConstantRanges = nullptr;
  (void)vkCreatePipelineLayout(device.vk, &layoutInfo, nullptr, &pipeline.layout);
  // Errors are read through RaisePendingDebugError rather than the dropped result code, before the
  // pipeline itself is built on this layout.
  RaisePendingDebugError("CreatePipeline");

  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
  const VkPipelineVertexInputStateCreateInfo vertexInput =
      GetVertexInputInfo(pipeline.shaderConfiguration, bindings, attributes, 0);

  VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
  inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  inputAssembly.primitiveRestartEnable = VK_FALSE;

  // Both dynamic: the render pass sets them per framebuffer.
  VkPipelineViewportStateCreateInfo viewport{};
  viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  // Only the counts are given, no pointers: with viewport and scissor dynamic Vulkan ignores the
  // arrays but still needs the counts.
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;

  VkPipelineRasterizationStateCreateInfo rasterization{};
  rasterization.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  rasterization.depthClampEnable = VK_FALSE;
  rasterization.rasterizerDiscardEnable = VK_FALSE;
  rasterization.polygonMode = VK_POLYGON_MODE_FILL;
  // Clockwise is the front face, so with backFaceCulling the counter-clockwise triangles are
  // dropped; without it both windings draw.
  rasterization.cullMode = backFaceCulling ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE;
  rasterization.frontFace = VK_FRONT_FACE_CLOCKWISE;
  rasterization.depthBiasEnable = VK_FALSE;
  rasterization.lineWidth = 1.0f;

  VkPipelineMultisampleStateCreateInfo multisample{};
  multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  // samples has to equal the sample count of the subpass's attachments, as Vulkan requires.
  multisample.rasterizationSamples = samples;
  multisample.sampleShadingEnable = VK_FALSE;
  multisample.minSampleShading = 1.0f;
  multisample.pSampleMask = nullptr;
  multisample.alphaToCoverageEnable = VK_FALSE;
  multisample.alphaToOneEnable = VK_FALSE;

  VkPipelineColorBlendAttachmentState blend{};
  // Straight alpha blending: colour = src × srcAlpha + dst × (1 − srcAlpha), so a red fragment of
  // alpha 0.25 over blue gives 0.25 red + 0.75 blue; the written alpha is the source alpha alone.
  blend.blendEnable = VK_TRUE;
  blend.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
  blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
  blend.colorBlendOp = VK_BLEND_OP_ADD;
  blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
  blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
  blend.alphaBlendOp = VK_BLEND_OP_ADD;
  blend.colorWriteMask =
      VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;

  VkPipelineColorBlendStateCreateInfo colorBlend{};
  colorBlend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  colorBlend.logicOpEnable = VK_FALSE;
  colorBlend.logicOp = VK_LOGIC_OP_COPY;
  // One blend state, so the subpass has to have exactly one colour attachment for the counts to
  // match.
  colorBlend.attachmentCount = 1;
  colorBlend.pAttachments = &blend;

  const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo dynamic{};
  dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
  dynamic.dynamicStateCount = 2;
  dynamic.pDynamicStates = dynamicStates;

  // The pair's first and second modules become the two stages; stageCount below must stay 2 to
  // match.
  const VkPipelineShaderStageCreateInfo stages[] = {GetPipelineInfo(pipeline.shaderModules.first),
                                                    GetPipelineInfo(pipeline.shaderModules.second)};

  VkGraphicsPipelineCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  info.flags = 0;
  info.stageCount = 2;
  info.pStages = stages;
  info.pVertexInputState = &vertexInput;
  info.pInputAssemblyState = &inputAssembly;
  info.pTessellationState = nullptr;
  info.pViewportState = &viewport;
  info.pRasterizationState = &rasterization;
  info.pMultisampleState = &multisample;
  // No depth or stencil state, so this pipeline does no depth testing.
  info.pDepthStencilState = nullptr;
  info.pColorBlendState = &colorBlend;
  info.pDynamicState = &dynamic;
  info.layout = pipeline.layout;
  info.renderPass = renderPass;
  info.subpass = subpass;
  info.basePipelineHandle = VK_NULL_HANDLE;
  info.basePipelineIndex = -1;
  (void)vkCreateGraphicsPipelines(device.vk, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline.vk);
  RaisePendingDebugError("CreatePipeline");
  return pipeline;
}

// Each accessor returns a copy of the stored configuration's list.
std::vector<ShaderAttribute> Inputs(const Pipeline& pipeline) { return pipeline.shaderConfiguration.inputs; }
std::vector<ShaderAttribute> Uniforms(const Pipeline& pipeline) { return pipeline.shaderConfiguration.uniforms; }
std::vector<ShaderAttribute> Samplers(const Pipeline& pipeline) { return pipeline.shaderConfiguration.samplers; }

void FillDescriptors(DescriptorSet& set, const Buffer* buffer, const SceneTextures& textures,
                     const VulkanTexture& emptyTexture) {
  // Byte offset of the next uniform descriptor in the frame's buffer: uniform descriptors of 64
  // and 128 bytes land at offsets 0 and 64.
  uint64_t offset = 0;
  for (Descriptor& descriptor : set.layout.descriptors) {
    if (descriptor.thetype() == DescriptorType::Uniform) {
      // Without a buffer the uniform descriptors are left as they are and the offset stays 0.
      if (buffer != nullptr) {
        descriptor.buffer() = *buffer;
        descriptor.offset() = offset;
        offset += descriptor.size();
      }
      continue;
    }
    // Sampler descriptors are matched to the scene's textures by name; a missing name raises with
    // the list of available names.
    const std::vector<VulkanTexture>* entry = textures.find(descriptor.name);
    if (entry == nullptr)
      RaiseException("Missing shader texture in scene: " + descriptor.name + ", available are " + namesText(textures));
    std::vector<ImageView>& views = descriptor.imageviews();
    std::vector<VulkanSampler>& samplers = descriptor.samplers();
    for (uint32_t k = 0; k < descriptor.count; ++k) {
      // Slots beyond the scene's list take emptyTexture: count 4 with two textures gives t0, t1,
      // empty, empty; textures past count are ignored.
      const VulkanTexture& texture = k < entry->size() ? (*entry)[k] : emptyTexture;
      views.push_back(texture.imageView);
      samplers.push_back(texture.sampler);
    }
  }
}

std::vector<DescriptorSet> SetupDescriptors(const Pipeline& pipeline, const DescriptorPool& pool,
                                            std::span<const Buffer> buffers, const SceneTextures& textures,
                                            uint32_t inFlightFrames, const VulkanTexture& emptyTexture) {
  Assert(pipeline.vk != VK_NULL_HANDLE, {"pipeline", 31, 3}, "pipeline.vk.Valid");
  // Either no buffers, so every set gets nullptr, or one buffer per in-flight frame, set i taking
  // buffers[i].
  Assert(buffers.empty() || buffers.size() == inFlightFrames, {"pipeline", 32, 3},
         "buffers.len == 0 or buffers.len == inFlightFrames");
  // One set per in-flight frame, all from the pipeline's single layout, each filled with the same
  // textures.
  std::vector<DescriptorSet> sets = AllocateDescriptorSet(pool, pipeline.descriptorSetLayout, inFlightFrames);
  for (size_t i = 0; i < sets.size(); ++i)
    FillDescriptors(sets[i], buffers.empty() ? nullptr : &buffers[i], textures, emptyTexture);
  return sets;
}

void Destroy(Pipeline& pipeline) {
  const VkDevice device = pipeline.device.vk;
  // Handles are checked and nulled, so a second Destroy skips the pipeline and layout; the
  // descriptor set layout and shader modules go through their own Destroy.
  if (pipeline.vk != VK_NULL_HANDLE) vkDestroyPipeline(device, pipeline.vk, nullptr);
  if (pipeline.layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, pipeline.layout, nullptr);
  pipeline.vk = VK_NULL_HANDLE;
  pipeline.layout = VK_NULL_HANDLE;
  Destroy(pipeline.descriptorSetLayout);
  Destroy(pipeline.shaderModules.first);
  Destroy(pipeline.shaderModules.second);
}

}  // namespace vondrel
