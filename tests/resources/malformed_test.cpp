// Every malformed input that once broke a reader (tests/fixtures/malformed, found by fuzzing) and the
// large ones built here: each must end in the reader's own error, within REFUSAL_LIMIT_SECONDS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/imagetypes.hpp"
#include "resources/audio.hpp"
#include "resources/font.hpp"
#include "resources/image.hpp"
#include "resources/mesh.hpp"
#include "resources/model_bytes.hpp"
#include "support/cpu_clock.hpp"
#include "support/embedded_files.hpp"
#include "support/expect_error.hpp"

namespace vondrel {
namespace {

using test::ExpectError;

const MaterialType TEXTURED = {
    "textured", {{"position", DataType::Vec3F32}}, {}, {{"baseTexture", DataType::TextureType}}};

// Printable ASCII, as a game font would hold.
std::u32string printable() {
  std::u32string set;
  for (char32_t c = U' '; c <= U'~'; ++c) set += c;
  return set;
}

// The reader for a file of the given name prefix, run on the bytes.
void readAs(std::string_view name, std::span<const uint8_t> bytes) {
  Stream stream = Stream::View(bytes);
  if (name.starts_with("bmp_")) {
    ReadBMP(stream);
  } else if (name.starts_with("glb_")) {
    ReadglTF(stream, TEXTURED);
  } else if (name.starts_with("font_")) {
    static const std::u32string set = printable();
    ReadTrueType(stream, "malformed", set, 20);
  } else if (name.starts_with("vorbis_")) {
    ReadVorbis(stream);
  } else {
    ADD_FAILURE() << "no reader for " << name;
  }
}

// CPU seconds of one refusal: measured at most 0.004-0.011 s unoptimised (a Vorbis file), 0.017 s
// under AddressSanitizer; the inputs were found taking seconds or without end.
constexpr double REFUSAL_LIMIT_SECONDS = 0.25;

void expectRefusedInASecond(const std::function<void()>& read, std::string_view kind, std::string_view message) {
  EXPECT_LT(test::CpuSecondsOf([&] { ExpectError(read, kind, message); }), REFUSAL_LIMIT_SECONDS);
}

struct Expected {
  std::string_view kind, message;
};

Expected expectedFor(std::string_view name) {
  if (name.starts_with("bmp_")) return {"AssertionDefect", "imagetypes(81, 3) `\n  0 < width and\n  0 < height` "};
  // A glyph edge a rounding error past its scanline: the library asserted on its own tolerance.
  if (name == "font_16_stbtt__rasterize_sorted_edges.ttf") return {"", ""};
  if (name.starts_with("font_")) return {"Exception", "Unable to open font malformed"};
  if (name.starts_with("vorbis_")) return {"Exception", "Unable to read ogg/vorbis sound file, error code: -1"};
  if (name.starts_with("glb_node_dag_")) return {"Exception", "Cannot load a node graph in which node 1 has two parents"};
  // Stride 0 and a forged count of 12-byte elements in a 12-byte chunk: the last byte the list needs.
  if (name == "glb_stride0_count_100000000.glb") return {"IndexDefect", "index 1199999999 not in 0 .. 11"};
  if (name == "glb_stride0_count_4000000000.glb") return {"IndexDefect", "index 47999999999 not in 0 .. 11"};
  ADD_FAILURE() << "no expected error for " << name;
  return {};
}

TEST(MalformedInput, EveryFoundInputGetsTheReadersError) {
  InitImageTypes();
  ASSERT_EQ(test::EmbeddedFiles().size(), 29u);
  for (const test::EmbeddedFile& file : test::EmbeddedFiles()) {
    SCOPED_TRACE(std::string(file.name));
    const Expected expected = expectedFor(file.name);
    if (expected.kind.empty()) {
      readAs(file.name, file.bytes);  // read as a font like any other, not aborted
      continue;
    }
    expectRefusedInASecond([&] { readAs(file.name, file.bytes); }, expected.kind, expected.message);
  }
}

TEST(MalformedInput, DeepOrWideJsonInAModelIsRefusedBeforeAnyWalk) {
  std::string wide = "{";
  for (int i = 0; i < 90000; ++i) wide += (i == 0 ? "\"" : ",\"") + std::to_string(i) + "\":0";
  wide += "}";
  const struct {
    std::string asset;
    std::string_view message;
  } cases[] = {
      {std::string(100000, '[') + std::string(100000, ']'), "document nested deeper than 512 levels"},
      {wide, "document has an object of more than 128 members"},  // was a parse of seconds
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string json = R"({"buffers": [{"byteLength": 4}], "asset": )" + c.asset + "}";
    const std::vector<uint8_t> file = test::Glb({.json = json, .binary = {0, 0, 0, 0}});
    expectRefusedInASecond([&] { readAs("glb_", file); }, "JsonError", c.message);
  }
}

}  // namespace
}  // namespace vondrel
