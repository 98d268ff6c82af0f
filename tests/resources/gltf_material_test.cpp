#include "resources/gltf_material.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/model_bytes.hpp"
#include "support/expect_error.hpp"

namespace vondrel {
namespace {

using test::Bmp;
using test::ExpectError;

// A 2 x 1 bitmap: (10, 20, 30) and (40, 50, 60); in the chunk two spare bytes follow it.
const std::vector<uint8_t> BMP = Bmp({.width = 2, .height = 1, .pixelData = {30, 20, 10, 60, 50, 40, 0, 0}});
std::vector<uint8_t> withSpareBytes(std::vector<uint8_t> bytes) {
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}
const std::vector<uint8_t> CHUNK = withSpareBytes(BMP);
const std::vector<RGBAPixel> PIXELS = {{10, 20, 30, 255}, {40, 50, 60, 255}};

// Views: 0 the bitmap, 1 the same bytes, 2 the bitmap and the spare bytes. Images: 0 unnamed, 1
// "skin", 2 a JPEG, 3 an external file, 4 over view 1, 5 over view 2. Textures: 0 and 1 of image 1
// with samplers 0 and 1, 2 of the unnamed image without sampler, 3 the JPEG, 4 the external file, 5
// with a filter code that glTF does not have, 6 and 7 of images 4 and 5.
const std::string DOCUMENT = R"({
  "bufferViews": [
    {"buffer": 0, "byteOffset": 0, "byteLength": )" + std::to_string(BMP.size()) + R"(},
    {"buffer": 0, "byteOffset": 0, "byteLength": )" + std::to_string(BMP.size()) + R"(},
    {"buffer": 0, "byteOffset": 0, "byteLength": )" + std::to_string(CHUNK.size()) + R"(}
  ],
  "images": [
    {"name": "", "mimeType": "image/bmp", "bufferView": 0},
    {"name": "skin", "mimeType": "image/bmp", "bufferView": 0},
    {"name": "photo", "mimeType": "image/jpeg", "bufferView": 0},
    {"name": "outside", "uri": "skin.png"},
    {"name": "alias", "mimeType": "image/bmp", "bufferView": 1},
    {"name": "longer", "mimeType": "image/bmp", "bufferView": 2}
  ],
  "samplers": [
    {"magFilter": 9729, "minFilter": 9987},
    {"magFilter": 9728, "minFilter": 9984, "wrapS": 33071, "wrapT": 33648},
    {"magFilter": 1234}
  ],
  "textures": [
    {"source": 1, "sampler": 0}, {"source": 1, "sampler": 1}, {"source": 0}, {"source": 2}, {"source": 3},
    {"source": 1, "sampler": 2}, {"source": 4}, {"source": 5}
  ]
})";

class glTFMaterial : public ::testing::Test {
 protected:
  void SetUp() override { InitImageTypes(); }

  // The material JSON with the shared images and textures.
  MaterialData load(const std::string& material, const MaterialType& type) {
    return loadMaterial(doc, ParseJson(material), type, images);
  }

  Json doc = ParseJson(DOCUMENT);
  ModelBudget budget;
  glTFImages images{doc, CHUNK, budget};
};

MaterialType typeWith(NamedTable<DataType> attributes) { return {"model type", {}, {}, std::move(attributes)}; }

TEST_F(glTFMaterial, TexturesTakeImageNameAndSampler) {
  Texture first = loadTexture(doc, 0, images);
  EXPECT_FALSE(first.isGrayscale());
  EXPECT_EQ(first.name, "skin");
  EXPECT_EQ(first.colorImage()->imagedata, PIXELS);
  // A picture is decoded once per source in a file: every texture of an image over the same bytes
  // shares the Image, whichever image entry and buffer view name them, and its pixels and encoded
  // bytes are charged once (each texture's name on its own). Bytes that merely begin alike are
  // another source. Another file's read decodes its own.
  EXPECT_EQ(budget.used(), PIXELS.size() * sizeof(RGBAPixel) + 4);
  EXPECT_EQ(budget.decoded(), BMP.size());
  EXPECT_EQ(loadTexture(doc, 1, images).colorImage(), first.colorImage());
  EXPECT_EQ(budget.used(), PIXELS.size() * sizeof(RGBAPixel) + 8);
  EXPECT_EQ(loadTexture(doc, 2, images).colorImage(), first.colorImage());  // image 0: the same view
  EXPECT_EQ(loadTexture(doc, 6, images).colorImage(), first.colorImage());  // image 4: the same bytes
  EXPECT_EQ(budget.decoded(), BMP.size());
  const Texture longer = loadTexture(doc, 7, images);
  EXPECT_NE(longer.colorImage(), first.colorImage());
  EXPECT_EQ(longer.colorImage()->imagedata, PIXELS);
  EXPECT_EQ(budget.decoded(), BMP.size() + CHUNK.size());
  EXPECT_EQ(budget.used(), 2 * PIXELS.size() * sizeof(RGBAPixel) + 4 + 4 + 8 + 5 + 6);
  ModelBudget otherBudget;
  glTFImages otherRead(doc, CHUNK, otherBudget);
  EXPECT_NE(loadTexture(doc, 0, otherRead).colorImage(), first.colorImage());

  struct Case {
    int64_t texture;
    Sampler sampler;
  };
  const Case cases[] = {
      {0, {1, 1, 0, 0}},  // linear, linear (mipmap half dropped), repeat, repeat
      {1, {0, 0, 2, 1}},  // nearest, nearest, clamp to edge, mirrored repeat
      {2, {1, 1, 0, 0}},  // no sampler: the defaults
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture);
    EXPECT_EQ(loadTexture(doc, c.texture, images).sampler, c.sampler);
  }
  // An unnamed image names the texture after the texture's index.
  EXPECT_EQ(loadTexture(doc, 2, images).name, "Texture2");
}

TEST_F(glTFMaterial, RefusesImagesItCannotRead) {
  ExpectError([&] { loadTexture(doc, 3, images); }, "Exception", "Unsupported feature: Load image of type image/jpeg");
  ExpectError([&] { loadTexture(doc, 4, images); }, "Exception",
              "Unsupported feature: Load images from external files");
  ExpectError([&] { loadTexture(doc, 5, images); }, "KeyError", "key not found: 1234");
  ExpectError([&] { images.get(7); }, "IndexDefect", "index 7 not in 0 .. 5");
  // The pixels are charged from the header, before they are allocated; the encoded bytes before the
  // decode begins.
  ModelBudget small(PIXELS.size() * sizeof(RGBAPixel) - 1);
  ExpectError([&] { loadImage(doc, 1, CHUNK, small); }, "Exception",
              "Cannot load a model whose meshes and images take more than 7 bytes");
  ModelBudget fewDecoded(MAX_MODEL_BYTES, BMP.size() - 1);
  ExpectError([&] { loadImage(doc, 1, CHUNK, fewDecoded); }, "Exception",
              "Cannot load a model whose images take more than " + std::to_string(BMP.size() - 1) +
                  " bytes to decode");
  EXPECT_EQ(fewDecoded.used(), 0u);
}

TEST_F(glTFMaterial, BaseTextureOnlyTypeGetsTheTextureOrTheEmptyOne) {
  const MaterialType type = typeWith({{"baseTexture", DataType::TextureType}});
  MaterialData textured = load(R"({"name": "Skin", "pbrMetallicRoughness": {"baseColorTexture": {"index": 1}}})", type);
  EXPECT_EQ(textured->name, "Skin");
  EXPECT_EQ(textured->theType, type);
  ASSERT_EQ(textured->attributes.size(), 1u);
  const DataList& base = textured->attributes.at("baseTexture");
  EXPECT_EQ(base.len, 1);
  const Texture texture = getValue<Texture>(base, 0);
  EXPECT_EQ(texture.name, "skin");
  EXPECT_EQ(texture.sampler, (Sampler{0, 0, 2, 1}));
  EXPECT_EQ(texture.colorImage()->imagedata, PIXELS);

  MaterialData plain = load(R"({"name": "Plain", "pbrMetallicRoughness": {}})", type);
  EXPECT_EQ(getValue<Texture>(plain->attributes.at("baseTexture"), 0), EMPTY_TEXTURE);
}

TEST_F(glTFMaterial, FactorsAndTheirDefaults) {
  const MaterialType metalRough = typeWith({{"metallic", DataType::Float32}, {"roughness", DataType::Float32}});
  MaterialData given =
      load(R"({"name": "m", "pbrMetallicRoughness": {"metallicFactor": 0, "roughnessFactor": 0.5}})", metalRough);
  EXPECT_EQ(getValue<float>(given->attributes.at("metallic"), 0), 0.0f);
  EXPECT_EQ(getValue<float>(given->attributes.at("roughness"), 0), 0.5f);
  MaterialData absent = load(R"({"name": "m", "pbrMetallicRoughness": {}})", metalRough);
  EXPECT_EQ(getValue<float>(absent->attributes.at("metallic"), 0), 0.5f);
  EXPECT_EQ(getValue<float>(absent->attributes.at("roughness"), 0), 0.5f);

  // Each declared attribute is filled on its own: "metallic" without "color".
  MaterialData metallicOnly = load(R"({"name": "m", "pbrMetallicRoughness": {"metallicFactor": 0.25}})",
                                   typeWith({{"metallic", DataType::Float32}}));
  EXPECT_EQ(metallicOnly->attributes.keys(), std::vector<std::string>{"metallic"});
  EXPECT_EQ(getValue<float>(metallicOnly->attributes.at("metallic"), 0), 0.25f);
}

TEST_F(glTFMaterial, EveryMappedAttributeFromItsPlace) {
  const MaterialType all = typeWith({
      {"color", DataType::Vec4F32},
      {"metallic", DataType::Float32},
      {"roughness", DataType::Float32},
      {"baseTexture", DataType::TextureType},
      {"metallicRoughnessTexture", DataType::TextureType},
      {"normalTexture", DataType::TextureType},
      {"occlusionTexture", DataType::TextureType},
      {"emissiveTexture", DataType::TextureType},
      {"emissiveColor", DataType::Vec3F32},
  });
  // The PBR textures live in "pbrMetallicRoughness", the other three in the material itself.
  MaterialData full = load(R"({
      "name": "Full",
      "pbrMetallicRoughness": {"baseColorFactor": [0.1, 0.2, 0.3, 0.4], "metallicFactor": 1, "roughnessFactor": 0.75,
                               "baseColorTexture": {"index": 0}, "metallicRoughnessTexture": {"index": 1},
                               "normalTexture": {"index": 0}},
      "normalTexture": {"index": 2, "scale": 3},
      "occlusionTexture": {"index": 0, "strength": 0.5},
      "emissiveTexture": {"index": 1},
      "emissiveFactor": [0.5, 0.25, 0.125],
      "alphaMode": "BLEND"
    })",
                           all);
  const auto& a = full->attributes;
  EXPECT_EQ(a.keys(),
            (std::vector<std::string>{"color", "metallic", "roughness", "baseTexture", "metallicRoughnessTexture",
                                      "normalTexture", "occlusionTexture", "emissiveTexture", "emissiveColor"}));
  EXPECT_EQ(getValue<Vec4f>(a.at("color"), 0), (Vec4f{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(getValue<float>(a.at("metallic"), 0), 1.0f);
  EXPECT_EQ(getValue<float>(a.at("roughness"), 0), 0.75f);
  EXPECT_EQ(getValue<Texture>(a.at("baseTexture"), 0).sampler, (Sampler{1, 1, 0, 0}));
  EXPECT_EQ(getValue<Texture>(a.at("metallicRoughnessTexture"), 0).sampler, (Sampler{0, 0, 2, 1}));
  EXPECT_EQ(getValue<Texture>(a.at("normalTexture"), 0).name, "Texture2");
  EXPECT_EQ(getValue<Texture>(a.at("occlusionTexture"), 0).name, "skin");
  EXPECT_EQ(getValue<Texture>(a.at("emissiveTexture"), 0).sampler, (Sampler{0, 0, 2, 1}));
  EXPECT_EQ(getValue<Vec3f>(a.at("emissiveColor"), 0), (Vec3f{0.5f, 0.25f, 0.125f}));

  MaterialData bare = load(R"({"name": 7, "pbrMetallicRoughness": {}})", all);
  EXPECT_EQ(bare->name, "material instance of 'model type'");  // a non-text name reads as ""
  EXPECT_EQ(getValue<Vec4f>(bare->attributes.at("color"), 0), (Vec4f{1, 1, 1, 1}));
  EXPECT_EQ(getValue<Vec3f>(bare->attributes.at("emissiveColor"), 0), (Vec3f{1, 1, 1}));
  for (const char* texture :
       {"baseTexture", "metallicRoughnessTexture", "normalTexture", "occlusionTexture", "emissiveTexture"}) {
    SCOPED_TRACE(texture);
    EXPECT_EQ(getValue<Texture>(bare->attributes.at(texture), 0), EMPTY_TEXTURE);
  }
}

TEST_F(glTFMaterial, RefusesMaterialsThatDoNotFit) {
  const MaterialType color = typeWith({{"color", DataType::Vec4F32}});
  struct Case {
    const char* what;
    MaterialType type;
    const char* material;
    std::string kind;
    std::string message;
  };
  const Case cases[] = {
      {"colour declared with 3 components", typeWith({{"color", DataType::Vec3F32}}),
       R"({"name": "m", "pbrMetallicRoughness": {}})", "AssertionDefect",
       "material(82, 5) `attributes[matName].theType == theType` "},
      {"an attribute glTF does not fill", typeWith({{"shininess", DataType::Float32}}),
       R"({"name": "m", "pbrMetallicRoughness": {}})", "AssertionDefect",
       "material(81, 5) `attributes.contains(matName)` missing material attribute 'shininess' for Float32"},
      {"no PBR block", typeWith({}), R"({"name": "m"})", "KeyError", "key not found: pbrMetallicRoughness"},
      {"no name", color, R"({"pbrMetallicRoughness": {}})", "KeyError", "key not found: name"},
      {"short colour factor", color, R"({"name": "m", "pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1]}})",
       "IndexDefect", "index 3 not in 0 .. 2"},
      {"short emissive factor", typeWith({{"emissiveColor", DataType::Vec3F32}}),
       R"({"name": "m", "pbrMetallicRoughness": {}, "emissiveFactor": [1, 1]})", "IndexDefect",
       "index 2 not in 0 .. 1"},
      {"texture without index", typeWith({{"baseTexture", DataType::TextureType}}),
       R"({"name": "m", "pbrMetallicRoughness": {"baseColorTexture": {}}})", "KeyError", "key not found: index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectError([&] { load(c.material, c.type); }, c.kind, c.message);
  }
}

}  // namespace
}  // namespace vondrel
