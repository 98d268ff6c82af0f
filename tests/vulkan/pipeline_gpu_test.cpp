// Shader modules, descriptors, pipelines and the draw call on the real driver (lavapipe natively, the
// Windows backend under Wine), with validation on. The shaders are compiled from tests/vulkan/shaders at
// build time; pictures are rendered into a small offscreen image and read back pixel by pixel.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <vector>

#include "shaders/textured_frag.hpp"
#include "shaders/textured_vert.hpp"
#include "shaders/triangle_frag.hpp"
#include "shaders/triangle_vert.hpp"
#include "support/expect_error.hpp"
#include "support/gpu.hpp"
#include "vulkan/buffer.hpp"
#include "vulkan/commandbuffer.hpp"
#include "vulkan/descriptor.hpp"
#include "vulkan/drawable.hpp"
#include "vulkan/image.hpp"
#include "vulkan/pipeline.hpp"
#include "vulkan/shader.hpp"
#include "vulkan/shader_fixtures.hpp"

namespace vondrel {
namespace {

using test::Attribute;
using test::Words;

// The readback buffer holds SIDE * SIDE * 4 = 1024 bytes, one byte per channel.
constexpr uint32_t SIDE = 16;  // the offscreen picture is SIDE x SIDE
// With this format a pixel's bytes come in r, g, b, a order, which is the order pixelAt reads them
// in. The normalised values map 0..1 onto 0..255, so 0.5 lands near 128.
constexpr VkFormat TARGET_FORMAT = VK_FORMAT_R8G8B8A8_UNORM;
// These hints key the two vertex buffers and each drawable's buffer offsets. An input is read from
// the buffer registered under its hint.
constexpr auto READ = MemoryPerformanceHint::PreferFastRead;
constexpr auto WRITE = MemoryPerformanceHint::PreferFastWrite;

ShaderConfiguration triangleShader() {
  ShaderConfiguration config;
  config.name = "triangle shader";
  config.vertexBinary = Words(shaders::triangle_vert);
  config.fragmentBinary = Words(shaders::triangle_frag);
  config.inputs = {Attribute("position", DataType::Vec3F32), Attribute("color", DataType::Vec4F32)};
  // The colour input carries the write hint, so the tests put colours in the second vertex buffer
  // and positions in the first.
  config.inputs[1].memoryPerformanceHint = WRITE;
  config.intermediates = {Attribute("outcolor", DataType::Vec4F32)};
  config.outputs = {Attribute("color", DataType::Vec4F32)};
  return config;
}

// Two texture slots selected per instance, a tint and a scale in the uniform block.
ShaderConfiguration texturedShader() {
  ShaderConfiguration config;
  config.name = "textured shader";
  config.vertexBinary = Words(shaders::textured_vert);
  config.fragmentBinary = Words(shaders::textured_frag);
  config.inputs = {Attribute("position", DataType::Vec3F32), Attribute("texcoord", DataType::Vec2F32),
                   Attribute("materialIndex", DataType::UInt16, true), Attribute("transform", DataType::Mat4F32, true)};
  config.intermediates = {Attribute("frag_texcoord", DataType::Vec2F32), Attribute("frag_texindex", DataType::UInt16),
                          Attribute("outtint", DataType::Vec4F32)};
  // The texture index is an integer intermediate. Vulkan requires integer values passed between
  // stages to be flat, not interpolated.
  config.intermediates[1].flatInterpolation = true;
  config.outputs = {Attribute("color", DataType::Vec4F32)};
  config.uniforms = {Attribute("tint", DataType::Vec4F32), Attribute("scale", DataType::Float32)};
  // A single sampler with an array count of 2 becomes one descriptor with two texture slots.
  config.samplers = {Attribute("tex", DataType::TextureType, false, 2)};
  return config;
}

// Signed ints let EXPECT_NEAR compare byte values with a tolerance without unsigned wrap-around.
struct Rgba {
  int r, g, b, a;
};

void ExpectPixel(const Rgba& got, const Rgba& expected, const char* where) {
  SCOPED_TRACE(where);
  // The tolerance absorbs rounding in blending and normalisation. For example, 0.5 * 255 = 127.5
  // is expected as 128.
  constexpr int tolerance = 2;
  EXPECT_NEAR(got.r, expected.r, tolerance);
  EXPECT_NEAR(got.g, expected.g, tolerance);
  EXPECT_NEAR(got.b, expected.b, tolerance);
  EXPECT_NEAR(got.a, expected.a, tolerance);
}

class PipelineGpu : public test::GpuTest {
 protected:
  // If the base fixture failed fatally, there is no usable device, so the target is not created.
  void SetUp() override {
    GpuTest::SetUp();
    if (HasFatalFailure()) return;
    makeTarget();
  }

  // The wait lets every submitted command finish before the objects it uses are destroyed. The
  // framebuffer goes before the view and image it references, and the render pass goes last. The
  // device check keeps a failed setup from destroying anything.
  void TearDown() override {
    if (device.vk) {
      vkDeviceWaitIdle(device.vk);
      for (Pipeline& p : pipelines) Destroy(p);
      for (DescriptorPool& p : pools)
        if (p.vk) Destroy(p);
      for (VulkanTexture& t : textures) Destroy(t);
      for (Buffer& b : buffers) Destroy(b);
      if (framebuffer) vkDestroyFramebuffer(device.vk, framebuffer, nullptr);
      Destroy(targetView);
      Destroy(target);
      if (renderPass) vkDestroyRenderPass(device.vk, renderPass, nullptr);
    }
    GpuTest::TearDown();
  }

  // One colour attachment, cleared, ending ready to be copied out.
  void makeTarget() {
    VkAttachmentDescription attachment{};
    attachment.format = TARGET_FORMAT;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachment.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    VkAttachmentReference color{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &color;
    // The first dependency orders the pass's colour writes after earlier colour-output work. The
    // second makes those writes visible to the transfer read of the copy that follows the pass.
    VkSubpassDependency dependencies[2] = {
        {VK_SUBPASS_EXTERNAL, 0, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
         VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, 0},
        {0, VK_SUBPASS_EXTERNAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
         VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT, 0},
    };
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 1;
    info.pAttachments = &attachment;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = dependencies;
    // A failed assertion ends this helper. Because the failure happens during SetUp, gtest then
    // skips the test body.
    ASSERT_EQ(vkCreateRenderPass(device.vk, &info, nullptr, &renderPass), VK_SUCCESS);

    // The image is rendered into as a colour attachment and copied out as a transfer source.
    target = CreateImage(device, SIDE, SIDE, 4, TARGET_FORMAT, VK_SAMPLE_COUNT_1_BIT,
                         {VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, VK_IMAGE_USAGE_TRANSFER_SRC_BIT});
    targetView = CreateImageView(target);
    VkFramebufferCreateInfo fb{};
    fb.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    fb.renderPass = renderPass;
    fb.attachmentCount = 1;
    fb.pAttachments = &targetView.vk;
    fb.width = SIDE;
    fb.height = SIDE;
    fb.layers = 1;
    ASSERT_EQ(vkCreateFramebuffer(device.vk, &fb, nullptr, &framebuffer), VK_SUCCESS);
    // This host-visible buffer receives the copied picture. A pointer into the deque stays valid
    // as more buffers are added.
    pixels = &buffer(SIDE * SIDE * 4, {VK_BUFFER_USAGE_TRANSFER_DST_BIT});
  }

  Pipeline& pipeline(const ShaderConfiguration& config, bool culling = false) {
    // Subpass 0 and a single sample match the render pass and the target image.
    pipelines.push_back(CreatePipeline(device, renderPass, config, 0, culling, VK_SAMPLE_COUNT_1_BIT));
    return pipelines.back();
  }

  // A mapped buffer holding the bytes, destroyed with the test.
  Buffer& buffer(uint64_t size, std::vector<VkBufferUsageFlagBits> usage, const void* bytes = nullptr) {
    buffers.push_back(CreateBuffer(device, size, std::move(usage), true, false, true));
    // Data is uploaded through the queue only when bytes are given, and exactly size bytes are
    // read from them.
    if (bytes) SetData(buffers.back(), queue, bytes, size);
    return buffers.back();
  }

  template <class T>
  Buffer& vertexBuffer(const std::vector<T>& values) {
    // The byte size is the element count times sizeof(T), so the vector's storage is uploaded as
    // it lies.
    return buffer(values.size() * sizeof(T), {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT}, values.data());
  }

  // A 1x1 texture returns its one colour wherever it is sampled, so the picture's colour does not
  // depend on texture coordinates or filtering.
  VulkanTexture& texture(RGBAPixel pixel) {
    textures.push_back(
        UploadTexture(device, queue, Texture("test texture", NewImage<RGBAPixel>(1, 1, std::span(&pixel, 1)))));
    return textures.back();
  }

  // Clears to opaque black, draws each drawable with the pipeline (and set), copies the picture out.
  void render(const Pipeline& p, const DescriptorSet* set, const std::vector<const Drawable*>& drawables,
              const VertexBuffers& vertexBuffers, const Buffer& indexBuffer) {
    // The render pass and the copy are recorded into one command buffer. The helper's wait lets
    // the pixels be read right after this returns.
    WithSingleUseCommandBuffer(device, queue, [&](VkCommandBuffer cmd) {
      VkClearValue clear{};
      // The clear colour is opaque black, which is what the tests expect wherever nothing was
      // drawn.
      clear.color = {{0.0f, 0.0f, 0.0f, 1.0f}};
      VkRenderPassBeginInfo begin{};
      begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
      begin.renderPass = renderPass;
      begin.framebuffer = framebuffer;
      begin.renderArea = {{0, 0}, {SIDE, SIDE}};
      begin.clearValueCount = 1;
      begin.pClearValues = &clear;
      vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
      VkViewport viewport{0, 0, float(SIDE), float(SIDE), 0, 1};
      VkRect2D scissor{{0, 0}, {SIDE, SIDE}};
      // The viewport and scissor are set on every render because the pipeline declares them as
      // dynamic state.
      vkCmdSetViewport(cmd, 0, 1, &viewport);
      vkCmdSetScissor(cmd, 0, 1, &scissor);
      vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.vk);
      // The triangle shader has no descriptors, so its tests pass no set.
      if (set) vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.layout, 0, 1, &set->vk, 0, nullptr);
      for (const Drawable* d : drawables) Draw(*d, cmd, vertexBuffers, indexBuffer, p.vk);
      vkCmdEndRenderPass(cmd);
      VkBufferImageCopy region{};
      region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      region.imageExtent = {SIDE, SIDE, 1};
      // A zero row length means tightly packed rows of SIDE * 4 bytes, which is the stride pixelAt
      // assumes.
      vkCmdCopyImageToBuffer(cmd, target.vk, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, pixels->vk, 1, &region);
    });
    // Any pending validation error from the render is reported here under the name "render".
    RaisePendingDebugError("render");
  }

  // The pixel at clip-space (x, y), y growing downwards.
  Rgba pixelAt(float x, float y) const {
    // Clip coordinates from -1 up to, but not including, 1 map onto pixel indices 0..15 by
    // truncation. For example, x = -0.5 gives col 4, x = 0.5 gives col 12 and y = 0 gives row 8.
    const auto col = static_cast<uint32_t>((x + 1) / 2 * SIDE);
    const auto row = static_cast<uint32_t>((y + 1) / 2 * SIDE);
    const uint8_t* p = static_cast<const uint8_t*>(pixels->memory().data) + (row * SIDE + col) * 4;
    return {p[0], p[1], p[2], p[3]};
  }

  VkRenderPass renderPass = VK_NULL_HANDLE;
  VulkanImage target;
  ImageView targetView;
  VkFramebuffer framebuffer = VK_NULL_HANDLE;
  Buffer* pixels = nullptr;
  // Deques: references to their elements stay valid as they grow.
  std::deque<Pipeline> pipelines;
  std::deque<DescriptorPool> pools;
  std::deque<VulkanTexture> textures;
  std::deque<Buffer> buffers;
};

TEST_F(PipelineGpu, ShaderModulesFromCompiledWords) {
  ShaderConfiguration config = triangleShader();
  // Each module gets a distinct handle and its own stage. Destroy sets the handle back to null.
  ASSERT_EQ(config.vertexBinary.front(), 0x07230203u);  // the SPIR-V magic number
  auto [vertex, fragment] = CreateShaderModules(device, config);
  EXPECT_NE(vertex.vk, VK_NULL_HANDLE);
  EXPECT_NE(fragment.vk, VK_NULL_HANDLE);
  EXPECT_NE(vertex.vk, fragment.vk);
  EXPECT_EQ(vertex.stage, VK_SHADER_STAGE_VERTEX_BIT);
  EXPECT_EQ(fragment.stage, VK_SHADER_STAGE_FRAGMENT_BIT);
  EXPECT_EQ(vertex.configuration.name, "triangle shader");
  EXPECT_EQ(fragment.device.vk, device.vk);
  Destroy(vertex);
  Destroy(fragment);
  EXPECT_EQ(vertex.vk, VK_NULL_HANDLE);
}

// Triangles over the whole picture; the second, half-transparent red, blends over the first (green):
// colour = src * src alpha + dst * (1 - src alpha), alpha = src alpha.
TEST_F(PipelineGpu, TrianglesDrawTheirVertexColoursAndBlendByAlpha) {
  const Pipeline& p = pipeline(triangleShader());
  ASSERT_NE(p.vk, VK_NULL_HANDLE);
  // Clockwise in framebuffer coordinates, covering the upper left half of the picture.
  const std::vector<Vec3f> positions = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}};
  // The first three colours serve the green drawable. The red drawable reads the last three,
  // starting 3 * sizeof(Vec4f) bytes into the buffer.
  const std::vector<Vec4f> colors = {{0, 1, 0, 1},    {0, 1, 0, 1},    {0, 1, 0, 1},
                                     {1, 0, 0, 0.5f}, {1, 0, 0, 0.5f}, {1, 0, 0, 0.5f}};
  VertexBuffers vertexBuffers = {{READ, vertexBuffer(positions)}, {WRITE, vertexBuffer(colors)}};

  Drawable green;
  green.name = "green";
  green.elementCount = 3;
  green.instanceCount = 1;
  green.bufferOffsets[p.vk] = {{"position", READ, 0}, {"color", WRITE, 0}};
  // The copy shares green's counts and positions, and only the colour offset is changed.
  Drawable red = green;
  red.name = "red";
  red.bufferOffsets[p.vk] = {{"position", READ, 0}, {"color", WRITE, 3 * sizeof(Vec4f)}};

  render(p, nullptr, {&green}, vertexBuffers, Buffer{});
  ExpectPixel(pixelAt(-0.5f, -0.5f), {0, 255, 0, 255}, "inside");
  ExpectPixel(pixelAt(0.5f, 0.5f), {0, 0, 0, 255}, "outside: the clear colour");

  render(p, nullptr, {&green, &red}, vertexBuffers, Buffer{});
  // The colour is red * 0.5 + green * (1 - 0.5) = (0.5, 0.5, 0), giving about 128, 128, 0. The
  // alpha is the source alpha 0.5, giving 128.
  ExpectPixel(pixelAt(-0.5f, -0.5f), {128, 128, 0, 128}, "blended");
}

TEST_F(PipelineGpu, BackFaceCullingKeepsClockwiseTriangles) {
  // Left: clockwise in framebuffer coordinates (y down); right: counter-clockwise.
  const std::vector<Vec3f> positions = {{-1, -1, 0},   {-0.1f, -1, 0}, {-1, 1, 0},
                                        {0.1f, -1, 0}, {0.1f, 1, 0},   {1, -1, 0}};
  const std::vector<Vec4f> colors(6, Vec4f{1, 1, 1, 1});
  // Each pass adds a new pipeline and new buffers. The deques keep the earlier ones alive until
  // TearDown.
  for (bool culling : {true, false}) {
    SCOPED_TRACE(culling ? "culling on" : "culling off");
    const Pipeline& p = pipeline(triangleShader(), culling);
    VertexBuffers vertexBuffers = {{READ, vertexBuffer(positions)}, {WRITE, vertexBuffer(colors)}};
    Drawable both;
    both.elementCount = 6;
    both.instanceCount = 1;
    both.bufferOffsets[p.vk] = {{"position", READ, 0}, {"color", WRITE, 0}};
    render(p, nullptr, {&both}, vertexBuffers, Buffer{});
    // The point (-0.8, -0.8) lies in the left triangle, and (0.3, -0.8) lies in the right one,
    // whose edge reaches x = 0.91 at that height.
    ExpectPixel(pixelAt(-0.8f, -0.8f), {255, 255, 255, 255}, "clockwise");
    // With culling on, the counter-clockwise triangle is dropped and the clear colour shows
    // through. With culling off, it is drawn white.
    const int ccw = culling ? 0 : 255;
    ExpectPixel(pixelAt(0.3f, -0.8f), {ccw, ccw, ccw, 255}, "counter-clockwise");
  }
}

// An indexed, instanced quad with a uniform block and two texture slots: instance 0 samples the scene's
// one texture (red), instance 1 the empty texture (white) in the slot the scene leaves open. Each frame
// in flight has its own uniform buffer, so the two sets tint differently.
TEST_F(PipelineGpu, DescriptorSetsFeedUniformsAndTexturesToAnIndexedInstancedDraw) {
  const Pipeline& p = pipeline(texturedShader());
  ASSERT_NE(p.vk, VK_NULL_HANDLE);
  // One uniform block and one two-slot sampler give two descriptors.
  ASSERT_EQ(p.descriptorSetLayout.descriptors.size(), 2u);

  struct Block {
    Vec4f tint;
    float scale;
  };
  // The block is 16 bytes of tint plus 4 bytes of scale, so 20 bytes. That is the uniform size the
  // descriptors must report below.
  static_assert(sizeof(Block) == 20);
  const Block frame0 = {{1, 0.5f, 0.25f, 1}, 1};
  const Block frame1 = {{0.5f, 1, 1, 1}, 1};
  // There is one uniform buffer per frame in flight, and set i binds buffer i.
  const std::array<Buffer, 2> uniformBuffers = {buffer(sizeof(Block), {VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT}, &frame0),
                                                buffer(sizeof(Block), {VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT}, &frame1)};
  SceneTextures sceneTextures;
  // The scene's "tex" has only one texture, so slot 0 gets red and slot 1 falls back to the white
  // empty texture.
  sceneTextures.insertOrAssign("tex", {texture({255, 0, 0, 255})});
  const VulkanTexture& empty = texture({255, 255, 255, 255});

  // Two sets, each with one uniform and two image samplers, need 2 uniform descriptors and 4
  // image-sampler descriptors in total.
  pools.push_back(CreateDescriptorSetPool(
      device, {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2}, {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4}}, 2));
  std::vector<DescriptorSet> sets = SetupDescriptors(p, pools.back(), uniformBuffers, sceneTextures, 2, empty);
  ASSERT_EQ(sets.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(sets[i].layout.descriptors[0].buffer().vk, uniformBuffers[i].vk);
    EXPECT_EQ(sets[i].layout.descriptors[0].offset(), 0u);
    EXPECT_EQ(sets[i].layout.descriptors[0].size(), 20u);
    EXPECT_EQ(sets[i].layout.descriptors[1].imageviews()[0].vk, sceneTextures.at("tex")[0].imageView.vk);
    EXPECT_EQ(sets[i].layout.descriptors[1].imageviews()[1].vk, empty.imageView.vk);
    // Writing hands the filled descriptors to the driver. This must happen before the set is bound
    // in render.
    WriteDescriptorSet(sets[i]);
  }

  // A quad on the left half of the picture; instance 1 is moved by +1 in x onto the right half. The
  // scene's buffers hold other data first, so the mesh's data starts at offsets.
  const std::vector<float> readData = {
      9,  9,  9, 9,                            // someone else's 16 bytes
      -1, -1, 0, 0, -1, 0, 0, 1, 0, -1, 1, 0,  // positions
      0,  0,  1, 0, 1,  1, 0, 1,               // texture coordinates
  };
  // Instance 0 selects slot 0 (red) and instance 1 selects slot 1 (empty). Eight uint16 values
  // make 16 bytes, so the transforms start at byte 16.
  const std::vector<uint16_t> materialIndex = {0, 1, 7, 7, 7, 7, 7, 7};  // padded to 16 bytes
  const std::vector<float> transforms = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                         1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The four leading entries are 8 bytes, which matches the 8 given to Drawable::Indexed. The two
  // triangles 0,1,2 and 0,2,3 make up elementCount 6.
  const std::vector<uint16_t> indices = {7, 7, 7, 7, 0, 1, 2, 0, 2, 3};  // 8 bytes of padding first
  // The buffer holds 16 bytes of material indices followed by two 64-byte matrices, 144 bytes in
  // all.
  std::vector<uint8_t> instanceData(16 + transforms.size() * 4);
  std::memcpy(instanceData.data(), materialIndex.data(), 16);
  std::memcpy(instanceData.data() + 16, transforms.data(), transforms.size() * 4);
  VertexBuffers vertexBuffers = {{READ, vertexBuffer(readData)}, {WRITE, vertexBuffer(instanceData)}};
  const Buffer& indexBuffer = buffer(indices.size() * 2, {VK_BUFFER_USAGE_INDEX_BUFFER_BIT}, indices.data());

  Drawable quad = Drawable::Indexed(VK_INDEX_TYPE_UINT16, 8);
  quad.name = "quad";
  quad.elementCount = 6;
  quad.instanceCount = 2;
  quad.bufferOffsets[p.vk] = {
      {"position", READ, 16}, {"texcoord", READ, 64}, {"materialIndex", WRITE, 0}, {"transform", WRITE, 16}};

  render(p, &sets[0], {&quad}, vertexBuffers, indexBuffer);
  ExpectPixel(pixelAt(-0.5f, 0), {255, 0, 0, 255}, "frame 0, red texture");
  // The expected values show each channel as the texture colour times the tint. White times (1,
  // 0.5, 0.25) gives 255, 128, 64. In frame 1, the tint (0.5, 1, 1) turns red into 128, 0, 0 and
  // white into 128, 255, 255.
  ExpectPixel(pixelAt(0.5f, 0), {255, 128, 64, 255}, "frame 0, empty texture");

  render(p, &sets[1], {&quad}, vertexBuffers, indexBuffer);
  ExpectPixel(pixelAt(-0.5f, 0), {128, 0, 0, 255}, "frame 1, red texture");
  ExpectPixel(pixelAt(0.5f, 0), {128, 255, 255, 255}, "frame 1, empty texture");
}

TEST_F(PipelineGpu, SetsWithoutBuffersOrTexturesFailWhenFilledOrWritten) {
  const Pipeline& p = pipeline(texturedShader());
  pools.push_back(CreateDescriptorSetPool(
      device, {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2}, {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4}}, 2));
  const VulkanTexture& empty = texture({255, 255, 255, 255});
  // With no "tex" in the scene, filling throws and lists the available names, here none.
  test::ExpectError([&] { SetupDescriptors(p, pools.back(), {}, SceneTextures{}, 1, empty); }, kind::Exception,
                    "Missing shader texture in scene: tex, available are []");
  SceneTextures sceneTextures;
  // "tex" is present but has no textures, so filling succeeds. There is still no uniform buffer,
  // so writing the set trips the buffer assertion.
  sceneTextures.insertOrAssign("tex", {});
  std::vector<DescriptorSet> sets = SetupDescriptors(p, pools.back(), {}, sceneTextures, 1, empty);
  ASSERT_EQ(sets.size(), 1u);
  test::ExpectAssertion([&] { WriteDescriptorSet(sets[0]); }, "descriptor(138, 7) `descriptor.buffer.vk.Valid` ");
  // Destroy sets the handle to null, so TearDown skips this pool.
  Destroy(pools.back());
  EXPECT_EQ(pools.back().vk, VK_NULL_HANDLE);
}

}  // namespace
}  // namespace vondrel
