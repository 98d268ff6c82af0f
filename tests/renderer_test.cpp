// The renderer's pure step without a GPU: how a scene's meshes lie in the vertex and index buffers,
// the draw records, "materialIndex", the texture lists with their count check, and the values the
// uniforms receive. Pipelines are records with made-up handles.
#include "renderer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "material.hpp"
#include "mesh.hpp"
#include "scene.hpp"
#include "support/expect_error.hpp"
#include "vulkan/shader_fixtures.hpp"

namespace vondrel {
namespace {

using test::Attribute;

constexpr auto READ = MemoryPerformanceHint::PreferFastRead;
constexpr auto WRITE = MemoryPerformanceHint::PreferFastWrite;

const MaterialType ALPHA = {"alpha",
                            {{"position", DataType::Vec3F32}, {"weight", DataType::UInt16}},
                            {},
                            {{"tex", DataType::TextureType}, {"tint", DataType::Vec4F32}}};
const MaterialType BETA = {"beta", {{"position", DataType::Vec3F32}}, {}, {}};

Pipeline FakePipeline(uintptr_t handle, std::vector<ShaderAttribute> inputs, std::vector<ShaderAttribute> uniforms = {},
                      std::vector<ShaderAttribute> samplers = {}) {
  Pipeline p;
  p.vk = reinterpret_cast<VkPipeline>(handle);
  p.shaderConfiguration.name = "shader " + std::to_string(handle);
  p.shaderConfiguration.inputs = std::move(inputs);
  p.shaderConfiguration.uniforms = std::move(uniforms);
  p.shaderConfiguration.samplers = std::move(samplers);
  return p;
}

// Alpha reads a 2-byte vertex value besides positions; beta reads fewer inputs than alpha.
std::vector<ShaderPipeline> Pipelines(uint32_t texSlots = 4) {
  return {{ALPHA, FakePipeline(1,
                               {Attribute("transform", DataType::Mat4F32, true, 0, WRITE),
                                Attribute("position", DataType::Vec3F32), Attribute("weight", DataType::UInt16),
                                Attribute("materialIndex", DataType::UInt16, true)},
                               {Attribute("tint", DataType::Vec4F32, false, 4)},
                               {Attribute("tex", DataType::TextureType, false, texSlots)})},
          {BETA, FakePipeline(2, {Attribute("position", DataType::Vec3F32),
                                  Attribute("transform", DataType::Mat4F32, true, 0, WRITE)})}};
}

Texture Tex(const std::string& name) { return Texture(name, NewImage<RGBAPixel>(1, 1)); }

MaterialData Alpha(const std::string& name, Vec4f tint = {{1, 1, 1, 1}}) {
  return InitMaterialData(ALPHA, name,
                          {{"tex", InitDataList<Texture>({Tex(name)})}, {"tint", InitDataList<Vec4f>({tint})}});
}

// A triangle of three vertices; indexed with the given type unless None.
Mesh Triangle(const MaterialData& material, MeshIndexType indexType) {
  const std::vector<Vec3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  Mesh mesh = indexType == MeshIndexType::None
                  ? NewMesh(positions, {}, {}, Unit4, {Unit4}, InitMaterialData(EMPTY_MATERIAL), "")
                  : NewMesh(positions, {{0, 1, 2}}, {}, {}, Unit4, {Unit4}, InitMaterialData(EMPTY_MATERIAL),
                            indexType != MeshIndexType::Big, "");
  if (material->theType == ALPHA) InitVertexAttribute(*mesh, "weight", std::vector<uint16_t>{1, 2, 3});
  SetMaterial(*mesh, material);
  return mesh;
}

std::vector<uint16_t> MaterialIndex(const Mesh& mesh) { return GetAttribute<uint16_t>(*mesh, "materialIndex"); }

TEST(SceneLayout, OffsetsSizesAndDrawRecords) {
  const MaterialData a1 = Alpha("a1"), a2 = Alpha("a2");
  const MaterialData b1 = InitMaterialData(BETA, "b1");
  Scene scene = NewScene("layout");
  const Mesh m0 = Triangle(a1, MeshIndexType::Small);
  const Mesh m1 = Triangle(b1, MeshIndexType::None);
  const Mesh m2 = Triangle(a2, MeshIndexType::Big);
  const Mesh m3 = Triangle(a1, MeshIndexType::Small);
  for (const Mesh& m : {m0, m1, m2, m0, m3}) Add(*scene, m);
  const std::vector<ShaderPipeline> pipelines = Pipelines();
  const SceneLayout layout = LayoutScene(*scene, pipelines);

  // Alpha's materials in first use: a1, a2, a1 give 0, 1, 0; beta's one material 0.
  ASSERT_EQ(layout.materials.size(), 2u);
  EXPECT_EQ(layout.materials[0].first, ALPHA);
  EXPECT_EQ(layout.materials[0].second, (std::vector<MaterialData>{a1, a2}));
  EXPECT_EQ(layout.materials[1].second, (std::vector<MaterialData>{b1}));
  for (auto [mesh, index] : {std::pair{m0, 0}, {m1, 0}, {m2, 1}, {m3, 0}}) {
    EXPECT_EQ(MaterialIndex(mesh), (std::vector<uint16_t>{static_cast<uint16_t>(index)})) << mesh->name;
    EXPECT_EQ(GetAttribute<Mat4>(*mesh, "transform"), (std::vector<Mat4>{Unit4})) << mesh->name;
  }

  // Inputs of both pipelines once each, in first appearance.
  std::vector<std::string> inputs;
  for (const ShaderAttribute& input : layout.vertexInputs) inputs.push_back(input.name);
  EXPECT_EQ(inputs, (std::vector<std::string>{"transform", "position", "weight", "materialIndex"}));

  // Device-local buffer: per mesh, positions (36 bytes), weights (6, so the next starts at 8 more)
  // and the material index (2), each started 4-aligned; m1 lacks weights, which take no room there.
  // The mesh used twice is laid out once.
  ASSERT_EQ(layout.meshes.size(), 4u);
  struct Expected {
    Mesh mesh;
    uint64_t position, weight, materialIndex, transform;
  };
  const Expected expected[] = {
      {m0, 0, 36, 44, 0}, {m1, 48, 84, 84, 64}, {m2, 88, 124, 132, 128}, {m3, 136, 172, 180, 192}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.mesh->name);
    EXPECT_EQ(VertexBufferOffset(layout, *e.mesh, "position"), e.position);
    EXPECT_EQ(VertexBufferOffset(layout, *e.mesh, "weight"), e.weight);
    EXPECT_EQ(VertexBufferOffset(layout, *e.mesh, "materialIndex"), e.materialIndex);
    EXPECT_EQ(VertexBufferOffset(layout, *e.mesh, "transform"), e.transform);
  }
  EXPECT_EQ(layout.vertexBufferSizes, (std::map<MemoryPerformanceHint, uint64_t>{{READ, 182}, {WRITE, 256}}));

  // Index buffer: m0's 6 bytes of uint16, m2's uint32 from 8, m3's uint16 from 20.
  EXPECT_EQ(layout.indexBufferSize, 26u);
  EXPECT_EQ(layout.meshes[0].indexOffset, 0u);
  EXPECT_EQ(layout.meshes[2].indexOffset, 8u);
  EXPECT_EQ(layout.meshes[3].indexOffset, 20u);

  // One draw record per scene entry; m0's two use the same data.
  ASSERT_EQ(layout.drawables.size(), 5u);
  const VkPipeline alpha = pipelines[0].second.vk, beta = pipelines[1].second.vk;
  const Drawable& first = layout.drawables[0].first;
  EXPECT_TRUE(first.indexed());
  EXPECT_EQ(first.indexType(), VK_INDEX_TYPE_UINT16);
  EXPECT_EQ(first.elementCount, 3);
  EXPECT_EQ(first.instanceCount, 1);
  EXPECT_EQ(layout.drawables[3].second, 0u);
  EXPECT_EQ(layout.drawables[3].first.bufferOffsets, first.bufferOffsets);
  EXPECT_EQ(layout.drawables[2].first.indexType(), VK_INDEX_TYPE_UINT32);
  EXPECT_EQ(layout.drawables[2].first.indexBufferOffset(), 8u);
  // m1 is not indexed, draws its vertices, and has offsets for alpha's inputs too.
  const Drawable& plain = layout.drawables[1].first;
  EXPECT_FALSE(plain.indexed());
  EXPECT_EQ(plain.elementCount, 3);
  EXPECT_EQ(plain.bufferOffsets.at(beta),
            (std::vector<BufferOffset>{{"position", READ, 48}, {"transform", WRITE, 64}}));
  EXPECT_EQ(plain.bufferOffsets.at(alpha),
            (std::vector<BufferOffset>{
                {"transform", WRITE, 64}, {"position", READ, 48}, {"weight", READ, 84}, {"materialIndex", READ, 84}}));

  // Textures of alpha's sampler, one per material in materialIndex order; beta has none.
  ASSERT_EQ(layout.pipelines.size(), 2u);
  const std::vector<Texture>& textures = layout.pipelines[0].textures.at("tex");
  EXPECT_EQ(textures, (std::vector<Texture>{getValue<Texture>(a1->attributes.at("tex"), 0),
                                            getValue<Texture>(a2->attributes.at("tex"), 0)}));
  EXPECT_EQ(layout.pipelines[0].uniformSize, 64u);
  EXPECT_TRUE(layout.pipelines[1].textures.empty());
  EXPECT_EQ(layout.pipelines[1].uniformSize, 0u);
}

TEST(SceneLayout, EmptySceneAndSceneWithoutIndices) {
  Scene empty = NewScene("empty");
  const SceneLayout none = LayoutScene(*empty, Pipelines());
  EXPECT_TRUE(none.drawables.empty());
  EXPECT_TRUE(none.pipelines.empty());
  EXPECT_TRUE(none.vertexBufferSizes.empty());
  EXPECT_EQ(none.indexBufferSize, 0u);

  Scene flat = NewScene("flat");
  Add(*flat, Triangle(InitMaterialData(BETA), MeshIndexType::None));
  const SceneLayout layout = LayoutScene(*flat, Pipelines());
  EXPECT_EQ(layout.indexBufferSize, 0u);
  ASSERT_EQ(layout.pipelines.size(), 1u);  // only the used type's pipeline
  EXPECT_FALSE(layout.drawables.at(0).first.indexed());
}

// A mesh that draws fewer instances than it has keeps room in the buffers for all of them.
TEST(SceneLayout, ActiveInstancesDrawFewerButKeepTheirRoom) {
  Scene scene = NewScene("active");
  const Mesh mesh = Triangle(InitMaterialData(BETA), MeshIndexType::None);
  mesh->instanceTransforms = {Unit4, Unit4, Unit4};
  mesh->activeInstances = 1;
  Add(*scene, mesh);
  const SceneLayout layout = LayoutScene(*scene, Pipelines());
  EXPECT_EQ(layout.drawables.at(0).first.instanceCount, 1);
  EXPECT_EQ(layout.meshes.at(0).instances, 3);
  EXPECT_EQ(layout.meshes[0].slots[layout.inputIndex.at("transform")].size, 3 * 64u);
}

// A mesh laid out again in a scene whose materials differ gets the index of its new position.
TEST(SceneLayout, MaterialIndexIsRewrittenAtEveryLayout) {
  const MaterialData a1 = Alpha("a1"), a3 = Alpha("a3");
  const Mesh shared = Triangle(a1, MeshIndexType::Small);
  Scene first = NewScene("first");
  Add(*first, shared);
  LayoutScene(*first, Pipelines());
  EXPECT_EQ(MaterialIndex(shared), (std::vector<uint16_t>{0}));

  Scene second = NewScene("second");
  Add(*second, Triangle(a3, MeshIndexType::Small));
  Add(*second, shared);
  LayoutScene(*second, Pipelines());
  EXPECT_EQ(MaterialIndex(shared), (std::vector<uint16_t>{1}));
}

TEST(SceneLayout, SamplerTextures) {
  const MaterialData a1 = Alpha("a1"), a2 = Alpha("a2"), a3 = Alpha("a3");
  auto sceneOf = [](std::vector<MaterialData> materials) {
    Scene scene = NewScene("textures");
    for (const MaterialData& m : materials) Add(*scene, Triangle(m, MeshIndexType::Small));
    return scene;
  };

  // A shader global of the sampler's name takes precedence over the materials' textures.
  Scene global = sceneOf({a1, a2});
  const std::vector<Texture> own = {Tex("g1"), Tex("g2"), Tex("g3")};
  AddShaderGlobalArray(*global, "tex", own);
  EXPECT_EQ(LayoutScene(*global, Pipelines()).pipelines[0].textures.at("tex"), own);

  // A single sampler takes one texture; an array of two does not take three.
  Scene one = sceneOf({a1});
  EXPECT_EQ(LayoutScene(*one, Pipelines(0)).pipelines[0].textures.at("tex").size(), 1u);
  test::ExpectAssertion(
      [&] {
        LayoutScene(*sceneOf({a1, a2, a3}), Pipelines(2));
      },
      "renderer(251, 7) `(shaderSampler.arrayCount == 0 and textures.len == 1) or "
      "shaderSampler.arrayCount >= textures.len` Shader assigned to render 'alpha' expected 2 "
      "textures for 'tex' but got 3");

  // A sampler no global or material serves; a material giving two textures for one sampler.
  std::vector<ShaderPipeline> other = Pipelines();
  other[0].second.shaderConfiguration.samplers[0].name = "other";
  test::ExpectAssertion([&] { LayoutScene(*sceneOf({a1}), other); },
                        "renderer(249, 9) `foundTexture` No texture found in shaderGlobals or materials for 'other'");
  const MaterialData two = Alpha("two");
  two->attributes.at("tex") = InitDataList<Texture>({Tex("x"), Tex("y")});
  test::ExpectAssertion([&] { LayoutScene(*sceneOf({two}), Pipelines()); },
                        "renderer(245, 13) `value.len == 1` Mesh material attribute 'tex' has texture-array, but only "
                        "single textures are allowed");
}

TEST(SceneLayout, RefusedScenes) {
  Scene noMaterial = NewScene("bare");
  const Mesh bare = Triangle(InitMaterialData(BETA), MeshIndexType::None);
  bare->material = nullptr;
  Add(*noMaterial, bare);
  test::ExpectAssertion(
      [&] { LayoutScene(*noMaterial, Pipelines()); },
      "renderer(116, 5) `mesh.material != nil` Mesh " + toString(*bare) + " has no material assigned");

  // A mesh lacking what its pipeline reads, whose material was assigned without the setter's checks.
  struct Broken {
    void (*spoil)(MeshObject&);
    const char* reason;
  };
  const Broken broken[] = {
      {[](MeshObject& m) { m.vertexData.erase("weight"); }, "it has no attribute 'weight'"},
      {[](MeshObject& m) {
         m.vertexData.at("weight") = InitDataList<float>({1, 2, 3});
       },
       "its attribute 'weight' holds Float32 values, the shader reads UInt16"},
      {[](MeshObject& m) {
         m.vertexData.at("weight") = InitDataList<uint16_t>({1, 2});
       },
       "its attribute 'weight' has 2 values, a draw reads 3"},
  };
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.reason);
    Scene scene = NewScene("broken");
    const Mesh mesh = Triangle(Alpha("a"), MeshIndexType::Small);
    b.spoil(*mesh);
    Add(*scene, mesh);
    test::ExpectError([&] { LayoutScene(*scene, Pipelines()); }, "Exception",
                      "Mesh '" + mesh->name + "' cannot be drawn with shader 'shader 1': " + b.reason);
  }

  // Inputs of one name must agree between pipelines: name, type, array count, memory hint.
  struct Case {
    ShaderAttribute input;
    const char* message;
  };
  const Case cases[] = {
      {Attribute("position", DataType::Vec2F32),
       "renderer(102, 9) `input.theType == found[input.name].theType` position: Vec2F32 != Vec3F32"},
      {Attribute("position", DataType::Vec3F32, false, 2),
       "renderer(103, 9) `input.arrayCount == found[input.name].arrayCount` position: 2 != 0"},
      {Attribute("position", DataType::Vec3F32, false, 0, WRITE),
       "renderer(104, 9) `input.memoryPerformanceHint == found[input.name].memoryPerformanceHint` position: "
       "PreferFastWrite != PreferFastRead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<ShaderPipeline> pipelines = Pipelines();
    pipelines[1].second.shaderConfiguration.inputs[0] = c.input;
    test::ExpectAssertion([&] { VertexInputsForScene(pipelines); }, c.message);
  }
}

TEST(GatherUniform, GlobalsMaterialsAndLengths) {
  const ShaderAttribute tint = Attribute("tint", DataType::Vec4F32, false, 4);
  Scene scene = NewScene("uniforms");
  const std::vector<MaterialData> two = {Alpha("a1", {{1, 0, 0, 1}}), Alpha("a2", {{0, 1, 0, 1}})};

  // Two materials fill two of four slots, in materialIndex order.
  EXPECT_EQ(getValues<Vec4f>(GatherUniform(*scene, two, tint)), (std::vector<Vec4f>{{{1, 0, 0, 1}}, {{0, 1, 0, 1}}}));

  // A shader global of the name wins over the materials.
  AddShaderGlobal(*scene, "tint", Vec4f{{0, 0, 1, 1}});
  EXPECT_EQ(getValues<Vec4f>(GatherUniform(*scene, two, tint)), (std::vector<Vec4f>{{{0, 0, 1, 1}}}));

  Scene plain = NewScene("plain");
  std::vector<MaterialData> five;
  for (int i = 0; i < 5; ++i) five.push_back(Alpha("m" + std::to_string(i)));
  test::ExpectAssertion([&] { GatherUniform(*plain, five, tint); },
                        "renderer(364, 11) `(uniform.arrayCount == 0 and value.len == 1) or value.len <= "
                        "uniform.arrayCount` Uniform 'tint' found has wrong length (shader declares 4 but "
                        "shaderGlobals and materials provide 5)");
  test::ExpectAssertion([&] { GatherUniform(*plain, two, Attribute("glow", DataType::Float32)); },
                        "renderer(363, 13) `foundValue` Uniform 'glow' not found in scene shaderGlobals or materials");
  test::ExpectAssertion([&] { GatherUniform(*scene, two, Attribute("tint", DataType::Vec3F32)); },
                        "renderer(355, 13) `scene.shaderGlobals[uniform.name].thetype == uniform.thetype` ");
}

}  // namespace
}  // namespace vondrel
