// Pipelines without a GPU: the descriptors derived from a shader configuration, every fixed-function
// setting handed to the driver (captured through fake commands), and the filling of descriptor sets
// with a scene's buffers and textures.
#include "vulkan/pipeline.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_error.hpp"
#include "vulkan/fake_commands.hpp"
#include "vulkan/fake_records.hpp"
#include "vulkan/shader_fixtures.hpp"

namespace vondrel {
namespace {

using test::Attribute;
using test::BOTH_STAGES;
using test::ExpectAssertion;
using test::ExpectError;
using test::FakeBuffer;
using test::FakeCommand;
using test::FakeHandle;

// The size is compared only for uniform descriptors.
struct ExpectedDescriptor {
  std::string name;
  DescriptorType type;
  uint32_t count;
  uint64_t size;  // uniforms only
};

// When there are uniforms, they become a single "Uniforms" block descriptor at binding 0 with the
// summed size: Float32 (4) + Mat4F32 (64) = 68, and three Vec4F32 make 48. Each sampler then takes
// one binding. An array count of 0, or the default, yields a count of 1. Every descriptor is
// visible to both stages.
TEST(PipelineDescriptors, UniformBlockFirstThenOneSlotPerSampler) {
  struct Case {
    const char* title;
    std::vector<ShaderAttribute> uniforms, samplers;
    std::vector<ExpectedDescriptor> expected;
  };
  const Case cases[] = {
      {"uniforms and a single sampler",
       {Attribute("t", DataType::Float32), Attribute("view", DataType::Mat4F32)},
       {Attribute("tex", DataType::TextureType, false, 0)},
       {{"Uniforms", DescriptorType::Uniform, 1, 68}, {"tex", DescriptorType::ImageSampler, 1, 0}}},
      {"samplers only start at binding 0",
       {},
       {Attribute("a", DataType::TextureType), Attribute("b", DataType::TextureType, false, 4)},
       {{"a", DescriptorType::ImageSampler, 1, 0}, {"b", DescriptorType::ImageSampler, 4, 0}}},
      {"uniform arrays count in the block size",
       {Attribute("colors", DataType::Vec4F32, false, 3)},
       {},
       {{"Uniforms", DescriptorType::Uniform, 1, 48}}},
      {"nothing", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ShaderConfiguration config;
    config.uniforms = c.uniforms;
    config.samplers = c.samplers;
    std::vector<Descriptor> got = PipelineDescriptors(config);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(Str("binding ", i));
      EXPECT_EQ(got[i].name, c.expected[i].name);
      EXPECT_EQ(got[i].thetype(), c.expected[i].type);
      EXPECT_EQ(got[i].count, c.expected[i].count);
      EXPECT_EQ(got[i].stages,
                (std::vector<VkShaderStageFlagBits>{VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT}));
      // Fresh descriptors are unbound. Uniforms have a null buffer at offset 0, and samplers have
      // no image views or samplers until FillDescriptors runs.
      if (got[i].thetype() == DescriptorType::Uniform) {
        EXPECT_EQ(got[i].size(), c.expected[i].size);
        EXPECT_EQ(got[i].offset(), 0u);
        EXPECT_EQ(got[i].buffer().vk, VK_NULL_HANDLE);
      } else {
        EXPECT_TRUE(got[i].imageviews().empty());
        EXPECT_TRUE(got[i].samplers().empty());
      }
    }
  }
}

// >>CreatePipeline through fake commands

// Deep copies of what the driver was handed.
struct SeenPipeline {
  int shaderModules = 0;
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  std::vector<VkDescriptorSetLayout> setLayouts;
  // The nonzero start lets the test tell a real zero from a layout that was never created.
  uint32_t pushConstantRanges = 99;
  VkGraphicsPipelineCreateInfo info{};
  // The non-null start proves that CreatePipeline overwrote it with the null cache.
  VkPipelineCache cache = FakeHandle<VkPipelineCache>(1);
  uint32_t createInfoCount = 0;
  std::vector<VkPipelineShaderStageCreateInfo> stages;
  std::vector<std::string> entryPoints;
  std::vector<VkVertexInputBindingDescription> vertexBindings;
  std::vector<VkVertexInputAttributeDescription> vertexAttributes;
  VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
  VkPipelineViewportStateCreateInfo viewport{};
  VkPipelineRasterizationStateCreateInfo rasterization{};
  VkPipelineMultisampleStateCreateInfo multisample{};
  VkPipelineColorBlendStateCreateInfo colorBlend{};
  std::vector<VkPipelineColorBlendAttachmentState> attachments;
  std::vector<VkDynamicState> dynamicStates;
};
// The fakes are plain function pointers with no user data, so they record into this global. SetUp
// resets it for each test.
SeenPipeline seen;

VKAPI_ATTR VkResult VKAPI_CALL fakeShaderModule(VkDevice, const VkShaderModuleCreateInfo*, const VkAllocationCallbacks*,
                                                VkShaderModule* module) {
  *module = FakeHandle<VkShaderModule>(0x100 + ++seen.shaderModules);
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fakeSetLayout(VkDevice, const VkDescriptorSetLayoutCreateInfo* info,
                                             const VkAllocationCallbacks*, VkDescriptorSetLayout* layout) {
  // The create-info arrays are only known to be valid during the call, so every fake copies what
  // it needs into owned storage.
  seen.bindings.assign(info->pBindings, info->pBindings + info->bindingCount);
  *layout = FakeHandle<VkDescriptorSetLayout>(0x200);
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fakePipelineLayout(VkDevice, const VkPipelineLayoutCreateInfo* info,
                                                  const VkAllocationCallbacks*, VkPipelineLayout* layout) {
  seen.setLayouts.assign(info->pSetLayouts, info->pSetLayouts + info->setLayoutCount);
  seen.pushConstantRanges = info->pushConstantRangeCount;
  *layout = FakeHandle<VkPipelineLayout>(0x300);
  return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL fakeGraphicsPipelines(VkDevice, VkPipelineCache cache, uint32_t count,
                                                     const VkGraphicsPipelineCreateInfo* infos,
                                                     const VkAllocationCallbacks*, VkPipeline* pipelines) {
  seen.cache = cache;
  seen.createInfoCount = count;
  // Only the first create info is recorded. The tests check that exactly one was passed.
  const VkGraphicsPipelineCreateInfo& i = infos[0];
  seen.info = i;
  seen.stages.assign(i.pStages, i.pStages + i.stageCount);
  // The entry-point names are copied into strings, and appended, so seen must be reset between
  // calls.
  for (const auto& s : seen.stages) seen.entryPoints.emplace_back(s.pName);
  const VkPipelineVertexInputStateCreateInfo& v = *i.pVertexInputState;
  // The description arrays may be null when their counts are zero, so the copies are guarded.
  if (v.pVertexBindingDescriptions)
    seen.vertexBindings.assign(v.pVertexBindingDescriptions,
                               v.pVertexBindingDescriptions + v.vertexBindingDescriptionCount);
  if (v.pVertexAttributeDescriptions)
    seen.vertexAttributes.assign(v.pVertexAttributeDescriptions,
                                 v.pVertexAttributeDescriptions + v.vertexAttributeDescriptionCount);
  // These state pointers are dereferenced without checks, so CreatePipeline must supply each of
  // them. The tessellation and depth-stencil pointers are only compared against null.
  seen.inputAssembly = *i.pInputAssemblyState;
  seen.viewport = *i.pViewportState;
  seen.rasterization = *i.pRasterizationState;
  seen.multisample = *i.pMultisampleState;
  seen.colorBlend = *i.pColorBlendState;
  seen.attachments.assign(i.pColorBlendState->pAttachments,
                          i.pColorBlendState->pAttachments + i.pColorBlendState->attachmentCount);
  seen.dynamicStates.assign(i.pDynamicState->pDynamicStates,
                            i.pDynamicState->pDynamicStates + i.pDynamicState->dynamicStateCount);
  pipelines[0] = FakeHandle<VkPipeline>(0x400);
  return VK_SUCCESS;
}

class CreatePipelineFake : public ::testing::Test {
 protected:
  void SetUp() override {
    seen = {};
    device.vk = FakeHandle<VkDevice>(0x1000);
    // A stage may see up to 16 sampler slots. The precondition test goes one over this limit.
    device.physicalDevice.properties.limits.maxPerStageDescriptorSamplers = 16;
    config.name = "textured shader";
    // The binaries only need the SPIR-V magic number, because fakeShaderModule never reads them.
    config.vertexBinary = {0x07230203, 1};
    config.fragmentBinary = {0x07230203, 2};
    // The per-instance materialIndex becomes a second binding with instance rate and R16_UINT
    // format.
    config.inputs = {Attribute("position", DataType::Vec3F32), Attribute("materialIndex", DataType::UInt16, true)};
    config.uniforms = {Attribute("tint", DataType::Vec4F32)};
    config.samplers = {Attribute("tex", DataType::TextureType, false, 2)};
  }

  FakeCommand<PFN_vkCreateShaderModule> moduleFake{vkCreateShaderModule, fakeShaderModule};
  FakeCommand<PFN_vkCreateDescriptorSetLayout> setLayoutFake{vkCreateDescriptorSetLayout, fakeSetLayout};
  FakeCommand<PFN_vkCreatePipelineLayout> layoutFake{vkCreatePipelineLayout, fakePipelineLayout};
  FakeCommand<PFN_vkCreateGraphicsPipelines> pipelineFake{vkCreateGraphicsPipelines, fakeGraphicsPipelines};
  Device device;
  ShaderConfiguration config;
  VkRenderPass renderPass = FakeHandle<VkRenderPass>(0x500);
};

TEST_F(CreatePipelineFake, KeepsItsPartsAndDerivesLayoutAndVertexInputFromTheShader) {
  // Subpass 3 and four samples are passed through to the driver unchanged, as the later checks of
  // seen show.
  Pipeline p = CreatePipeline(device, renderPass, config, 3, false, VK_SAMPLE_COUNT_4_BIT);
  EXPECT_EQ(p.vk, FakeHandle<VkPipeline>(0x400));
  EXPECT_EQ(p.layout, FakeHandle<VkPipelineLayout>(0x300));
  EXPECT_EQ(p.device.vk, device.vk);
  EXPECT_EQ(p.shaderConfiguration.name, "textured shader");
  EXPECT_EQ(p.shaderModules.first.stage, VK_SHADER_STAGE_VERTEX_BIT);
  EXPECT_EQ(p.shaderModules.second.stage, VK_SHADER_STAGE_FRAGMENT_BIT);
  EXPECT_EQ(p.descriptorSetLayout.vk, FakeHandle<VkDescriptorSetLayout>(0x200));
  ASSERT_EQ(p.descriptorSetLayout.descriptors.size(), 2u);
  // The uniform block holds just the Vec4F32 tint, 16 bytes. The sampler binding's count of 2
  // comes from its array count.
  EXPECT_EQ(p.descriptorSetLayout.descriptors[0].size(), 16u);
  EXPECT_EQ(Inputs(p).size(), 2u);
  EXPECT_EQ(Uniforms(p)[0].name, "tint");
  EXPECT_EQ(Samplers(p)[0].arrayCount, 2u);

  ASSERT_EQ(seen.bindings.size(), 2u);
  EXPECT_EQ(seen.bindings[1].descriptorCount, 2u);
  EXPECT_EQ(seen.setLayouts, std::vector<VkDescriptorSetLayout>{p.descriptorSetLayout.vk});
  EXPECT_EQ(seen.pushConstantRanges, 0u);

  // No pipeline cache, no flags and no base pipeline (index -1) are used.
  EXPECT_EQ(seen.cache, VK_NULL_HANDLE);
  EXPECT_EQ(seen.createInfoCount, 1u);
  EXPECT_EQ(seen.info.flags, 0u);
  EXPECT_EQ(seen.info.layout, p.layout);
  EXPECT_EQ(seen.info.renderPass, renderPass);
  EXPECT_EQ(seen.info.subpass, 3u);
  EXPECT_EQ(seen.info.basePipelineHandle, VK_NULL_HANDLE);
  EXPECT_EQ(seen.info.basePipelineIndex, -1);
  // Tessellation and depth-stencil state are both left out, so the pipeline has no depth testing.
  EXPECT_EQ(seen.info.pTessellationState, nullptr);
  EXPECT_EQ(seen.info.pDepthStencilState, nullptr);

  ASSERT_EQ(seen.stages.size(), 2u);
  EXPECT_EQ(seen.stages[0].stage, VK_SHADER_STAGE_VERTEX_BIT);
  EXPECT_EQ(seen.stages[0].module, p.shaderModules.first.vk);
  EXPECT_EQ(seen.stages[1].stage, VK_SHADER_STAGE_FRAGMENT_BIT);
  EXPECT_EQ(seen.stages[1].module, p.shaderModules.second.vk);
  EXPECT_EQ(seen.entryPoints, (std::vector<std::string>{"main", "main"}));

  ASSERT_EQ(seen.vertexBindings.size(), 2u);
  EXPECT_EQ(seen.vertexBindings[0].binding, 0u);
  EXPECT_EQ(seen.vertexBindings[1].inputRate, VK_VERTEX_INPUT_RATE_INSTANCE);
  ASSERT_EQ(seen.vertexAttributes.size(), 2u);
  EXPECT_EQ(seen.vertexAttributes[1].format, VK_FORMAT_R16_UINT);
  EXPECT_EQ(seen.vertexAttributes[1].location, 1u);
}

TEST_F(CreatePipelineFake, FixedFunctionStateIsAlphaBlendingWithoutDepthAndWithDynamicViewport) {
  CreatePipeline(device, renderPass, config, 0, false, VK_SAMPLE_COUNT_4_BIT);
  EXPECT_EQ(seen.inputAssembly.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
  EXPECT_EQ(seen.inputAssembly.primitiveRestartEnable, VK_FALSE);

  EXPECT_EQ(seen.viewport.viewportCount, 1u);
  EXPECT_EQ(seen.viewport.scissorCount, 1u);
  // With counts of 1 and null arrays, the viewport and scissor come from the dynamic states
  // checked below.
  EXPECT_EQ(seen.viewport.pViewports, nullptr);
  EXPECT_EQ(seen.viewport.pScissors, nullptr);

  const VkPipelineRasterizationStateCreateInfo& r = seen.rasterization;
  EXPECT_EQ(r.depthClampEnable, VK_FALSE);
  EXPECT_EQ(r.rasterizerDiscardEnable, VK_FALSE);
  EXPECT_EQ(r.polygonMode, VK_POLYGON_MODE_FILL);
  // With culling off, nothing is culled. The clockwise front face takes effect once culling is on.
  EXPECT_EQ(r.cullMode, VkCullModeFlags{VK_CULL_MODE_NONE});
  EXPECT_EQ(r.frontFace, VK_FRONT_FACE_CLOCKWISE);
  EXPECT_EQ(r.depthBiasEnable, VK_FALSE);
  EXPECT_EQ(r.lineWidth, 1.0f);

  const VkPipelineMultisampleStateCreateInfo& m = seen.multisample;
  EXPECT_EQ(m.rasterizationSamples, VK_SAMPLE_COUNT_4_BIT);
  EXPECT_EQ(m.sampleShadingEnable, VK_FALSE);
  EXPECT_EQ(m.minSampleShading, 1.0f);
  EXPECT_EQ(m.pSampleMask, nullptr);
  EXPECT_EQ(m.alphaToCoverageEnable, VK_FALSE);
  EXPECT_EQ(m.alphaToOneEnable, VK_FALSE);

  EXPECT_EQ(seen.colorBlend.logicOpEnable, VK_FALSE);
  for (float c : seen.colorBlend.blendConstants) EXPECT_EQ(c, 0.0f);
  ASSERT_EQ(seen.attachments.size(), 1u);
  const VkPipelineColorBlendAttachmentState& b = seen.attachments[0];
  EXPECT_EQ(b.blendEnable, VK_TRUE);
  // The colour is src * src alpha + dst * (1 - src alpha), and the alpha written is the source
  // alpha alone.
  EXPECT_EQ(b.srcColorBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
  EXPECT_EQ(b.dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(b.colorBlendOp, VK_BLEND_OP_ADD);
  EXPECT_EQ(b.srcAlphaBlendFactor, VK_BLEND_FACTOR_ONE);
  EXPECT_EQ(b.dstAlphaBlendFactor, VK_BLEND_FACTOR_ZERO);
  EXPECT_EQ(b.alphaBlendOp, VK_BLEND_OP_ADD);
  EXPECT_EQ(b.colorWriteMask, VkColorComponentFlags{VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                                    VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT});

  EXPECT_EQ(seen.dynamicStates, (std::vector<VkDynamicState>{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR}));

  // The reset is needed because entry points are appended rather than replaced.
  seen = {};
  CreatePipeline(device, renderPass, config, 0, true, VK_SAMPLE_COUNT_1_BIT);
  EXPECT_EQ(seen.rasterization.cullMode, VkCullModeFlags{VK_CULL_MODE_BACK_BIT});
  EXPECT_EQ(seen.rasterization.frontFace, VK_FRONT_FACE_CLOCKWISE);
  EXPECT_EQ(seen.multisample.rasterizationSamples, VK_SAMPLE_COUNT_1_BIT);
}

TEST_F(CreatePipelineFake, PreconditionsFailBeforeAnyObjectIsMade) {
  // First a null render pass and then a default device fail their assertions.
  ExpectAssertion([&] { CreatePipeline(device, VK_NULL_HANDLE, config, 0, false, VK_SAMPLE_COUNT_1_BIT); },
                  "pipeline(59, 3) `renderPass.Valid` ");
  ExpectAssertion([&] { CreatePipeline(Device{}, renderPass, config, 0, false, VK_SAMPLE_COUNT_1_BIT); },
                  "pipeline(60, 3) `device.vk.Valid` ");
  // More sampler slots than a stage may see: drivers fail on such a layout rather than reject it.
  config.samplers = {Attribute("tex", DataType::TextureType, false, 15),
                     Attribute("more", DataType::TextureType, false, 2)};
  // Slots add up across samplers: 15 + 2 = 17 exceeds the limit of 16. The check runs before any
  // shader module is created.
  ExpectError([&] { CreatePipeline(device, renderPass, config, 0, false, VK_SAMPLE_COUNT_1_BIT); }, kind::Exception,
              "Shader 'textured shader' has 17 sampler slots, the device allows 16 per stage");
  EXPECT_EQ(seen.shaderModules, 0);
  // Swapping the two-slot sampler for a one-slot one gives 15 + 1 = 16, which equals the limit and
  // is accepted.
  config.samplers.pop_back();
  config.samplers.push_back(Attribute("one", DataType::TextureType));
  EXPECT_NO_THROW(CreatePipeline(device, renderPass, config, 0, false, VK_SAMPLE_COUNT_1_BIT));
}

// >>descriptor sets of a scene

VulkanTexture fakeTexture(uintptr_t n) {
  VulkanTexture t;
  t.imageView.vk = FakeHandle<VkImageView>(n);
  t.sampler.vk = FakeHandle<VkSampler>(n + 1);
  return t;
}

DescriptorSet setOf(std::vector<Descriptor> descriptors) {
  DescriptorSet set;
  set.layout.descriptors = std::move(descriptors);
  return set;
}

// The four-slot "tex" takes the scene's two textures, then the empty one twice. The one-slot
// "single" takes only the first of its two textures.
TEST(FillDescriptors, SamplerSlotsTakeTheScenesTexturesThenTheEmptyTexture) {
  const VulkanTexture empty = fakeTexture(0x900);
  SceneTextures textures;
  textures.insertOrAssign("tex", {fakeTexture(0x910), fakeTexture(0x920)});
  textures.insertOrAssign("single", {fakeTexture(0x930), fakeTexture(0x940)});
  DescriptorSet set = setOf(
      {Descriptor::ImageSampler("tex", 4, BOTH_STAGES), Descriptor::ImageSampler("single", 1, BOTH_STAGES)});
  FillDescriptors(set, nullptr, textures, empty);

  const uintptr_t expected[][4] = {{0x910, 0x920, 0x900, 0x900}, {0x930}};
  for (size_t d = 0; d < 2; ++d) {
    const Descriptor& descriptor = set.layout.descriptors[d];
    ASSERT_EQ(descriptor.imageviews().size(), descriptor.count);
    ASSERT_EQ(descriptor.samplers().size(), descriptor.count);
    for (uint32_t k = 0; k < descriptor.count; ++k) {
      SCOPED_TRACE(Str(descriptor.name, " slot ", k));
      EXPECT_EQ(descriptor.imageviews()[k].vk, FakeHandle<VkImageView>(expected[d][k]));
      EXPECT_EQ(descriptor.samplers()[k].vk, FakeHandle<VkSampler>(expected[d][k] + 1));
    }
  }
}

// Every uniform descriptor binds the same frame buffer at a running offset. The first sits at 0
// with size 68, so the second starts at 68.
TEST(FillDescriptors, UniformsTakeTheFramesBufferAtRunningOffsets) {
  const Buffer b1 = FakeBuffer(0xB1);
  DescriptorSet set = setOf(
      {Descriptor::Uniform("Uniforms", 1, BOTH_STAGES, 68), Descriptor::Uniform("More", 1, BOTH_STAGES, 16)});
  FillDescriptors(set, &b1, {}, VulkanTexture{});
  EXPECT_EQ(set.layout.descriptors[0].buffer().vk, b1.vk);
  EXPECT_EQ(set.layout.descriptors[0].offset(), 0u);
  EXPECT_EQ(set.layout.descriptors[1].buffer().vk, b1.vk);
  EXPECT_EQ(set.layout.descriptors[1].offset(), 68u);
  EXPECT_EQ(set.layout.descriptors[1].size(), 16u);

  // Without a buffer, the uniform stays bound to a null handle rather than failing.
  DescriptorSet withoutBuffers = setOf({Descriptor::Uniform("Uniforms", 1, BOTH_STAGES, 68)});
  FillDescriptors(withoutBuffers, nullptr, {}, VulkanTexture{});
  EXPECT_EQ(withoutBuffers.layout.descriptors[0].buffer().vk, VK_NULL_HANDLE);
}

// The message lists every scene texture name in quotes, including names that have an empty texture
// list.
TEST(FillDescriptors, AMissingTextureNamesTheSamplerAndTheAvailableNames) {
  SceneTextures textures;
  textures.insertOrAssign("baseTexture", {fakeTexture(0x910)});
  textures.insertOrAssign("fontAtlas", {});
  DescriptorSet set = setOf({Descriptor::ImageSampler("wallpaper", 1, BOTH_STAGES)});
  ExpectError([&] { FillDescriptors(set, nullptr, textures, VulkanTexture{}); }, kind::Exception,
              "Missing shader texture in scene: wallpaper, available are [\"baseTexture\", \"fontAtlas\"]");
  ExpectError([&] { FillDescriptors(set, nullptr, {}, VulkanTexture{}); }, kind::Exception,
              "Missing shader texture in scene: wallpaper, available are []");
}

// A default pipeline fails the handle assertion. The buffer list must be empty or hold one buffer
// per frame in flight, so 2 buffers for 3 frames fail.
TEST(SetupDescriptors, NeedsAPipelineAndOneBufferPerFrameOrNone) {
  Pipeline pipeline;
  const Buffer buffers[] = {FakeBuffer(0xB0), FakeBuffer(0xB1)};
  ExpectAssertion([&] { SetupDescriptors(pipeline, DescriptorPool{}, buffers, {}, 2, VulkanTexture{}); },
                  "pipeline(31, 3) `pipeline.vk.Valid` ");
  pipeline.vk = FakeHandle<VkPipeline>(0x400);
  ExpectAssertion([&] { SetupDescriptors(pipeline, DescriptorPool{}, buffers, {}, 3, VulkanTexture{}); },
                  "pipeline(32, 3) `buffers.len == 0 or buffers.len == inFlightFrames` ");
}

}  // namespace
}  // namespace vondrel
