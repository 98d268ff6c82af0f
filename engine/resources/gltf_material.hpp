// glTF materials and textures: each glTF material becomes a MaterialData of the caller's material
// type, filled under a fixed name mapping with fixed defaults; textures get their images decoded
// from the binary chunk (BMP or PNG) and their samplers mapped to Vulkan values.
//
// Each picture of a file is decoded once, the first time a texture names an image over it, and then
// shared by every texture of that file whose image has the same source: the same bytes of the binary
// chunk (whichever buffer views name them) with the same mime type (glTFImages). Its pixels are
// charged to the read's output bound, its encoded and inflated bytes to the decode bound.
// Not read: alpha mode, double-sidedness, texture coordinate sets, normal scale, occlusion strength,
// images in external files.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/gpu_types.hpp"
#include "core/imagetypes.hpp"
#include "core/json.hpp"
#include "material.hpp"
#include "resources/gltf_budget.hpp"

namespace vondrel {

// One engine material attribute and where its value comes from.
struct GltfMaterialMember {
  std::string_view attribute;   // the engine's name, as a material type declares it
  std::string_view member;      // the glTF member
  bool inPbrMetallicRoughness;  // looked up in "pbrMetallicRoughness", else in the material itself
  DataType theType;
};

inline constexpr std::array<GltfMaterialMember, 9> GLTF_MATERIAL_MAPPING = {{
    {"color", "baseColorFactor", true, DataType::Vec4F32},
    {"metallic", "metallicFactor", true, DataType::Float32},
    {"roughness", "roughnessFactor", true, DataType::Float32},
    {"baseTexture", "baseColorTexture", true, DataType::TextureType},
    {"metallicRoughnessTexture", "metallicRoughnessTexture", true, DataType::TextureType},
    {"normalTexture", "normalTexture", false, DataType::TextureType},
    {"occlusionTexture", "occlusionTexture", false, DataType::TextureType},
    {"emissiveTexture", "emissiveTexture", false, DataType::TextureType},
    {"emissiveColor", "emissiveFactor", false, DataType::Vec3F32},
}};

// glTF filter code -> VkFilter; the mipmap half of a code is dropped.
inline constexpr std::array<std::pair<int64_t, int32_t>, 6> SAMPLER_FILTER_MODE_MAP = {{
    {9728, 0},  // NEAREST
    {9729, 1},  // LINEAR
    {9984, 0},  // NEAREST_MIPMAP_NEAREST
    {9985, 1},  // LINEAR_MIPMAP_NEAREST
    {9986, 0},  // NEAREST_MIPMAP_LINEAR
    {9987, 1},  // LINEAR_MIPMAP_LINEAR
}};

// glTF wrap code -> VkSamplerAddressMode.
inline constexpr std::array<std::pair<int64_t, int32_t>, 3> SAMPLER_WRAP_MODE_MAP = {{
    {10497, 0},  // REPEAT
    {33648, 1},  // MIRRORED_REPEAT
    {33071, 2},  // CLAMP_TO_EDGE
}};

// The sampler of a texture before its glTF sampler is applied: linear, linear, repeat, repeat.
inline constexpr Sampler GLTF_DEFAULT_SAMPLER = {1, 1, 0, 0};

// Where the document's image `index` lies in the binary chunk and what it declares itself to be.
struct glTFImageSource {
  std::span<const uint8_t> bytes;
  std::string mimeType;
};
glTFImageSource imageSource(const Json& document, int64_t index, std::span<const uint8_t> binaryChunk);

// The decoded picture of the document's image `index`, a new Image on every call; its encoded bytes
// are charged to the budget's decode bound before the decode, its pixels and inflated bytes once its
// header is read.
Image<RGBAPixel> loadImage(const Json& document, int64_t index, std::span<const uint8_t> binaryChunk,
                           ModelBudget& budget);

// The images of one file, each source decoded (loadImage) the first time an image over it is asked
// for and the same Image from then on.
class glTFImages {
 public:
  glTFImages(const Json& document, std::span<const uint8_t> binaryChunk, ModelBudget& budget)
      : document_(document), binaryChunk_(binaryChunk), budget_(budget) {}

  Image<RGBAPixel> get(int64_t index);
  ModelBudget& budget() { return budget_; }

 private:
  const Json& document_;
  std::span<const uint8_t> binaryChunk_;
  ModelBudget& budget_;
  // (offset in the chunk, length, mime type) -> picture
  std::map<std::tuple<size_t, size_t, std::string>, Image<RGBAPixel>> decoded_;
};

// The colour texture of the document's texture `index`: its image, name and sampler.
Texture loadTexture(const Json& document, int64_t index, glTFImages& images);

// A new instance of materialType holding, for every attribute of GLTF_MATERIAL_MAPPING that the type
// declares, the material's value or the default.
MaterialData loadMaterial(const Json& document, const Json& material, const MaterialType& materialType,
                          glTFImages& images);

}  // namespace vondrel
