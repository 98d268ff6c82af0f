// glTF materials, textures and their images.
#include "resources/gltf_material.hpp"

#include <string>
#include <vector>

#include "core/dynamic_arrays.hpp"
#include "core/errors.hpp"
#include "core/stream.hpp"
#include "resources/gltf_container.hpp"
#include "resources/image.hpp"

namespace vondrel {

namespace {

// The table's value for a glTF code; "KeyError" naming the code when the table lacks it.
template <size_t N>
int32_t mapCode(const std::array<std::pair<int64_t, int32_t>, N>& table, int64_t code) {
  // A linear scan that returns the first pair whose code matches; the two sampler tables hold six
  // and three pairs.
  for (const auto& [c, value] : table)
    if (c == code) return value;
  // Reached only for a code missing from the table: minFilter 9987 returns 1 above (its mipmap
  // half dropped), while 9000 raises a KeyError naming "9000".
  RaiseKeyError(std::to_string(code));
}

// This file asks only for "metallic" and "roughness", which give "metallicFactor" and
// "roughnessFactor".
const GltfMaterialMember& mapping(std::string_view attribute) {
  for (const GltfMaterialMember& m : GLTF_MATERIAL_MAPPING)
    if (m.attribute == attribute) return m;
  RaiseKeyError(attribute);
}

float floatOf(const Json& value) { return static_cast<float>(value.getFloat()); }

}  // namespace

// >>images and textures

glTFImageSource imageSource(const Json& document, int64_t index, std::span<const uint8_t> binaryChunk) {
  const Json image = document["images"][index];
  // Only images held in a buffer view are read; a "uri" is refused before the buffer view is
  // looked up.
  if (image.hasKey("uri")) RaiseException("Unsupported feature: Load images from external files");
  const Json bufferView = document["bufferViews"][image["bufferView"].getInt()];
  // The span points into binaryChunk itself, so the source stays valid only while the chunk does.
  const std::span<const uint8_t> bytes = bufferViewBytes(bufferView, binaryChunk, 0);
  return {bytes, image["mimeType"].getStr()};
}

namespace {

Image<RGBAPixel> decodeImage(const glTFImageSource& source, ModelBudget& budget) {
  // The encoded size is charged before any decoding work, even if the decoder later refuses the
  // picture.
  budget.chargeDecode(source.bytes.size());
  Stream stream = Stream::View(source.bytes);
  const PixelAllowance charge = [&](const DecodeCost& cost) {
    budget.chargeDecode(cost.inflatedBytes);
    // Widening to 64 bits before multiplying keeps large sides from wrapping: 65536 x 65536 is
    // 2^32 pixels, which would be 0 in 32-bit arithmetic.
    budget.charge(uint64_t{cost.width} * cost.height * sizeof(RGBAPixel));
  };
  // The mime type must match exactly; any other type, such as "image/jpeg", raises.
  if (source.mimeType == "image/bmp") return ReadBMP(stream, charge);
  if (source.mimeType == "image/png") return ReadPNG(stream, charge);
  RaiseException("Unsupported feature: Load image of type " + source.mimeType);
}

}  // namespace

Image<RGBAPixel> loadImage(const Json& document, int64_t index, std::span<const uint8_t> binaryChunk,
                           ModelBudget& budget) {
  return decodeImage(imageSource(document, index, binaryChunk), budget);
}

Image<RGBAPixel> glTFImages::get(int64_t index) {
  glTFImageSource source = imageSource(document_, index, binaryChunk_);
  // The key is the bytes' offset and length in the chunk, not the image index. Two images, or two
  // buffer views over the same bytes, therefore share one decode and one budget charge.
  auto key = std::make_tuple(static_cast<size_t>(source.bytes.data() - binaryChunk_.data()), source.bytes.size(),
                             source.mimeType);
  const auto known = decoded_.find(key);
  if (known != decoded_.end()) return known->second;
  Image<RGBAPixel> image = decodeImage(source, budget_);
  decoded_.emplace(std::move(key), image);
  return image;
}

Texture loadTexture(const Json& document, int64_t index, glTFImages& images) {
  const Json texture = document["textures"][index];
  const int64_t source = texture["source"].getInt();
  Image<RGBAPixel> image = images.get(source);
  std::string name = document["images"][source]["name"].getStr();
  // An empty image name becomes the texture's index, e.g. texture 3 is named "Texture3".
  if (name.empty()) name = "Texture" + std::to_string(index);
  // Charged per texture, even when its image came from the cache.
  images.budget().charge(name.size());

  // Each member the sampler has overrides only its own field; absent ones keep the default.
  Sampler sampler = GLTF_DEFAULT_SAMPLER;
  if (texture.hasKey("sampler")) {
    const Json s = document["samplers"][texture["sampler"].getInt()];
    if (s.hasKey("magFilter")) sampler.magnification = mapCode(SAMPLER_FILTER_MODE_MAP, s["magFilter"].getInt());
    if (s.hasKey("minFilter")) sampler.minification = mapCode(SAMPLER_FILTER_MODE_MAP, s["minFilter"].getInt());
    if (s.hasKey("wrapS")) sampler.wrapModeS = mapCode(SAMPLER_WRAP_MODE_MAP, s["wrapS"].getInt());
    if (s.hasKey("wrapT")) sampler.wrapModeT = mapCode(SAMPLER_WRAP_MODE_MAP, s["wrapT"].getInt());
  }
  return Texture(std::move(name), std::move(image), sampler);
}

// >>materials

MaterialData loadMaterial(const Json& document, const Json& material, const MaterialType& materialType,
                          glTFImages& images) {
  const Json pbr = material["pbrMetallicRoughness"];
  const NamedTable<DataType>& declared = materialType.attributes;
  NamedTable<DataList> values;

  // Attributes the material type does not declare are left out entirely; the base colour defaults
  // to opaque white.
  if (declared.contains("color")) {
    Vec4f color = {1, 1, 1, 1};
    if (pbr.hasKey("baseColorFactor")) {
      const Json f = pbr["baseColorFactor"];
      color = {floatOf(f[int64_t{0}]), floatOf(f[1]), floatOf(f[2]), floatOf(f[3])};
    }
    values.set("color", InitDataList({color}));
  }
  for (std::string_view attribute : {"metallic", "roughness"}) {
    if (!declared.contains(attribute)) continue;
    const std::string_view member = mapping(attribute).member;
    // A missing factor gives 0.5.
    const float value = pbr.hasKey(member) ? floatOf(pbr[member]) : 0.5f;
    values.set(std::string(attribute), InitDataList({value}));
  }
  // Only the five texture entries pass; the flag picks the owner, so "normalTexture" is read from
  // the material and "baseColorTexture" from "pbrMetallicRoughness".
  for (const GltfMaterialMember& m : GLTF_MATERIAL_MAPPING) {
    if (m.theType != DataType::TextureType || !declared.contains(m.attribute)) continue;
    const Json& owner = m.inPbrMetallicRoughness ? pbr : material;
    const Texture texture =
        owner.hasKey(m.member) ? loadTexture(document, owner[m.member]["index"].getInt(), images) : EMPTY_TEXTURE;
    values.set(std::string(m.attribute), InitDataList({texture}));
  }
  if (declared.contains("emissiveColor")) {
    // Without "emissiveFactor" the emissive colour is white, not black.
    Vec3f color = {1, 1, 1};
    if (material.hasKey("emissiveFactor")) {
      const Json f = material["emissiveFactor"];
      color = {floatOf(f[int64_t{0}]), floatOf(f[1]), floatOf(f[2])};
    }
    values.set("emissiveColor", InitDataList({color}));
  }
  return InitMaterialData(materialType, material["name"].getStr(), values);
}

}  // namespace vondrel
