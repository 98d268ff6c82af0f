// Binary glTF through ReadglTF, with a material type that takes every texture (so embedded PNG and
// BMP images are decoded too) and debug lines on (so the document is pretty-printed as in a debug run).
#include "core/imagetypes.hpp"
#include "core/log.hpp"
#include "reader_target.hpp"
#include "resources/mesh.hpp"

namespace {

const vondrel::MaterialType& everyValue() {
  using vondrel::DataType;
  static const vondrel::MaterialType type = {"fuzz",
                                             {{"position", DataType::Vec3F32}},
                                             {},
                                             {{"color", DataType::Vec4F32},
                                              {"metallic", DataType::Float32},
                                              {"roughness", DataType::Float32},
                                              {"baseTexture", DataType::TextureType},
                                              {"normalTexture", DataType::TextureType},
                                              {"emissiveColor", DataType::Vec3F32}}};
  return type;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vondrel::InitImageTypes();
  vondrel::SetLogFilter(vondrel::LogLevel::lvlAll);  // no logger is registered: lines are built, not written
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vondrel::fuzz::ReadOrRefuse(data, size, [](std::span<const uint8_t> bytes) {
    vondrel::Stream stream = vondrel::Stream::View(bytes);
    vondrel::ReadglTF(stream, everyValue());
  });
}
