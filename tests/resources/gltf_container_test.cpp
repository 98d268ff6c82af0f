/*
 * Tests the reader for the binary glTF container and the helpers that turn buffer views and
 * accessors into byte vectors and typed lists. Each test builds its input in one of two ways: a
 * container serialised by test::Glb from a GlbLayout, or a small JSON document with a byte chunk.
 * It then calls ReadglTFContainer, getBufferViewData, getGPUType or getAccessorData. Results are
 * compared directly, and failures are checked through ExpectError by error kind and exact message.
 * Failure cases sit in tables of Case structs looped under SCOPED_TRACE, so a failing entry is
 * named in the output.
 */
#include "resources/gltf_container.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log.hpp"
#include "resources/model_bytes.hpp"
#include "support/expect_error.hpp"
#include "support/log_capture.hpp"

namespace vondrel {
namespace {

using test::Bytes;
using test::ExpectError;
using test::Glb;
using test::GlbLayout;

// Serialises the layout, wraps the bytes in a Stream with Own and parses them, so every call reads
// from a fresh stream.
glTFData readContainer(const GlbLayout& layout) {
  Stream stream = Stream::Own(Glb(layout));
  return ReadglTFContainer(stream);
}

// The byteLength is spliced in as text, so withBuffer(6) yields a buffers list whose only entry
// has byteLength 6; int64_t lets tests pass negative or oversized lengths.
std::string withBuffer(int64_t byteLength) {
  return R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": )" + std::to_string(byteLength) + "}]}";
}

// 0, 1, 2, ... as a binary chunk.
std::vector<uint8_t> counting(size_t n) {
  // Each byte equals its index truncated to uint8_t, so index 256 wraps to 0; this makes offsets
  // readable in expected vectors.
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

// >>container

TEST(glTFContainer, SplitsDocumentAndBinaryChunk) {
  // A JSON chunk padded with blanks to 4 bytes; bytes after the binary chunk are not read.
  GlbLayout layout{.json = withBuffer(6) + " ", .binary = counting(6), .trailer = {9, 9, 9}};
  // The trailing blank pads the JSON, and the trailer bytes {9, 9, 9} come after the binary chunk.
  glTFData data = readContainer(layout);
  EXPECT_EQ(data.structuredContent["asset"]["version"].getStr(), "2.0");
  // Only the six counted bytes come back, which shows the trailer was left unread.
  EXPECT_EQ(data.binaryBufferData, counting(6));
}

TEST(glTFContainer, BinaryChunkMayExceedTheBufferByItsPadding) {
  // The declared byteLength 8 - diff runs from 8 down to 5 against an 8-byte chunk, and all 8
  // bytes are returned, padding included.
  for (int diff : {0, 1, 2, 3}) {
    SCOPED_TRACE(diff);
    EXPECT_EQ(readContainer({.json = withBuffer(8 - diff), .binary = counting(8)}).binaryBufferData.size(), 8u);
  }
  // A declared length of 4 makes the difference 4, and 9 makes it -1; both fall outside 0 to 3 and
  // hit the same assertion.
  const std::string slack = "mesh(249, 3) `0 <= bufferLenDiff and bufferLenDiff <= 3` ";
  ExpectError([&] { readContainer({.json = withBuffer(4), .binary = counting(8)}); }, "AssertionDefect", slack);
  ExpectError([&] { readContainer({.json = withBuffer(9), .binary = counting(8)}); }, "AssertionDefect", slack);
}

TEST(glTFContainer, RefusesBrokenContainers) {
  const std::string good = withBuffer(8);
  struct Case {
    const char* what;
    GlbLayout layout;
    std::string kind;
    std::string message;
  };
  // Each case breaks one thing: the header magic, the version, either chunk type, the binary
  // chunk's length (one byte short), the chunk's emptiness, or the buffer list, which must hold
  // exactly one entry with no uri.
  const Case cases[] = {
      {"magic",
       {.json = good, .binary = counting(8), .magic = 0x46546C66},
       "AssertionDefect",
       "mesh(231, 3) `header.magic == 0x46546C67` "},
      {"version",
       {.json = good, .binary = counting(8), .version = 1},
       "AssertionDefect",
       "mesh(232, 3) `header.version == 2` "},
      {"JSON chunk type",
       {.json = good, .binary = counting(8), .jsonType = test::GLB_BIN},
       "AssertionDefect",
       "mesh(236, 3) `stream.readUint32() == JSON_CHUNK` "},
      {"binary chunk type",
       {.json = good, .binary = counting(8), .binaryType = 0x004E4943},
       "AssertionDefect",
       "mesh(240, 3) `stream.readUint32() == BINARY_CHUNK` "},
      {"binary chunk cut short",
       {.json = good, .binary = counting(8), .cutBinary = 1},
       "AssertionDefect",
       "mesh(243, 3) `bytesRead == binaryChunkLength` the binary chunk is cut short"},
      {"empty binary chunk",
       {.json = withBuffer(0), .binary = {}},
       "IndexDefect",
       "index out of bounds, the container is empty"},
      {"two buffers",
       {.json = R"({"buffers": [{"byteLength": 8}, {"byteLength": 8}]})", .binary = counting(8)},
       "AssertionDefect",
       "mesh(246, 3) `data.structuredContent[\"buffers\"].len == 1` "},
      {"external buffer",
       {.json = R"({"buffers": [{"byteLength": 8, "uri": "data.bin"}]})", .binary = counting(8)},
       "AssertionDefect",
       "mesh(247, 3) `not data.structuredContent[\"buffers\"][0].hasKey(\"uri\")` "},
      {"no buffers", {.json = "{}", .binary = counting(8)}, "KeyError", "key not found: buffers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectError([&] { readContainer(c.layout); }, c.kind, c.message);
  }

  // Only the error kind is compared here, not the message.
  SCOPED_TRACE("malformed JSON");
  try {
    readContainer({.json = R"({"buffers": [)", .binary = counting(8)});
    ADD_FAILURE() << "nothing raised";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "JsonError");
  }
  SCOPED_TRACE("file ends in the header");
  // Ten bytes end inside the header, so a read runs off the end of the stream and raises IOError
  // instead of an assertion.
  std::vector<uint8_t> cut = Glb({.json = good, .binary = counting(8)});
  cut.resize(10);
  ExpectError(
      [&] {
        // The stream is built by hand because readContainer only accepts a layout, not truncated
        // raw bytes.
        Stream s = Stream::Own(cut);
        ReadglTFContainer(s);
      },
      "IOError", "cannot read from stream");
}

// >>buffer views

TEST(glTFBufferView, CopiesItsBytesFromTheChunk) {
  const std::vector<uint8_t> chunk = counting(16);
  const Json view = ParseJson(R"({"buffer": 0, "byteOffset": 4, "byteLength": 3})");
  EXPECT_EQ(getBufferViewData(view, chunk, 0), (std::vector<uint8_t>{4, 5, 6}));
  // The third argument adds to byteOffset: 4 + 2 gives a start at byte 6, hence {6, 7, 8}.
  EXPECT_EQ(getBufferViewData(view, chunk, 2), (std::vector<uint8_t>{6, 7, 8}));
  const Json last = ParseJson(R"({"buffer": 0, "byteOffset": 12, "byteLength": 4})");
  // A view that ends exactly at the chunk's end (12 + 4 = 16) is accepted.
  EXPECT_EQ(getBufferViewData(last, chunk, 0), (std::vector<uint8_t>{12, 13, 14, 15}));
}

TEST(glTFBufferView, RefusesViewsItCannotCopy) {
  const std::vector<uint8_t> chunk = counting(16);
  struct Case {
    const char* view;
    std::string kind;
    std::string message;
  };
  // Covered: a non-zero buffer index, a missing byteOffset, zero and negative lengths, any
  // byteStride, and views that leave the 16-byte chunk; the last of these reports index 14 + 4 - 1
  // = 17.
  const Case cases[] = {
      {R"({"buffer": 1, "byteOffset": 0, "byteLength": 4})", "AssertionDefect",
       "mesh(38, 3) `bufferView[\"buffer\"].getInt == 0` Currently no external buffers supported"},
      {R"({"buffer": 0, "byteLength": 4})", "KeyError", "key not found: byteOffset"},
      {R"({"buffer": 0, "byteOffset": 0, "byteLength": 0})", "IndexDefect",
       "index out of bounds, the container is empty"},
      {R"({"buffer": 0, "byteOffset": 0, "byteLength": -1})", "RangeDefect",
       "value out of range: -1 notin 0 .. 9223372036854775807"},
      {R"({"buffer": 0, "byteOffset": 0, "byteLength": 4, "byteStride": 4})", "Exception",
       "Unsupported feature: byteStride in buffer view"},
      {R"({"buffer": 0, "byteOffset": 16, "byteLength": 1})", "IndexDefect", "index 16 not in 0 .. 15"},
      // Starts inside the chunk, ends past it: the last byte is reported, nothing is read.
      {R"({"buffer": 0, "byteOffset": 14, "byteLength": 4})", "IndexDefect", "index 17 not in 0 .. 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    ExpectError([&] { getBufferViewData(ParseJson(c.view), chunk, 0); }, c.kind, c.message);
  }
}

// >>accessors

Json accessor(int64_t componentType, std::string_view type) {
  return ParseJson(R"({"componentType": )" + std::to_string(componentType) + R"(, "type": ")" + std::string(type) +
                   R"("})");
}

// getGPUType maps componentType and type to a DataType; the second argument is the attribute name
// quoted in error messages.
TEST(glTFAccessor, ComponentAndTypeGiveTheDataType) {
  struct Case {
    int64_t component;
    const char* type;
    DataType expected;
  };
  // The last row shows that type strings outside the known set (VEC9, empty) yield Float32
  // whatever the component is.
  const Case cases[] = {
      {5120, "SCALAR", DataType::Int8},   {5121, "SCALAR", DataType::UInt8},  {5122, "SCALAR", DataType::Int16},
      {5123, "SCALAR", DataType::UInt16}, {5125, "SCALAR", DataType::UInt32}, {5126, "SCALAR", DataType::Float32},
      {5126, "VEC2", DataType::Vec2F32},  {5126, "VEC3", DataType::Vec3F32},  {5126, "VEC4", DataType::Vec4F32},
      {5125, "VEC2", DataType::Vec2U32},  {5125, "VEC3", DataType::Vec3U32},  {5125, "VEC4", DataType::Vec4U32},
      {5126, "MAT2", DataType::Mat2F32},  {5126, "MAT3", DataType::Mat3F32},  {5126, "MAT4", DataType::Mat4F32},
      {5121, "VEC9", DataType::Float32},  {5125, "", DataType::Float32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.component) + " " + c.type);
    EXPECT_EQ(getGPUType(accessor(c.component, c.type), "??"), c.expected);
  }

  ExpectError([] { getGPUType(accessor(5121, "VEC4"), "??"); }, "Exception",
              "Unsupported data type for attribute '?\?': UInt8 VEC4");
  ExpectError([] { getGPUType(accessor(5122, "VEC2"), "NORMAL"); }, "Exception",
              "Unsupported data type for attribute 'NORMAL': Int16 VEC2");
  ExpectError([] { getGPUType(accessor(5125, "MAT4"), "??"); }, "Exception",
              "Unsupported data type for attribute '?\?': UInt32 MAT4");
  // 5124 is absent from the component lookup, so the lookup itself raises KeyError with the
  // number.
  ExpectError([] { getGPUType(accessor(5124, "SCALAR"), "??"); }, "KeyError", "key not found: 5124");
}

// A document with one buffer view over the chunk and the given accessor as accessor 0.
Json documentWith(const std::string& view, const std::string& accessorJson) {
  // The view and accessor strings are pasted in as raw JSON, so each must already be a valid
  // object.
  return ParseJson(R"({"bufferViews": [)" + view + R"(], "accessors": [)" + accessorJson + "]}");
}

// Accessor 0 of the document, read with a budget of its own.
DataList readAccessor0(const Json& document, std::span<const uint8_t> chunk) {
  // Each call gets its own default ModelBudget, so one read's charge never limits another.
  ModelBudget budget;
  return getAccessorData(document, document["accessors"][int64_t{0}], chunk, budget);
}

TEST(glTFAccessor, ReadsCountElementsFromViewAndAccessorOffsets) {
  Bytes chunk;
  chunk.zeros(100);
  // 100 zero bytes come first, so the view's offset 100 lands on float 0.
  for (int i = 0; i < 20; ++i) chunk.f32(static_cast<float>(i));  // floats 0 to 19 from byte 100
  const std::string view = R"({"buffer": 0, "byteOffset": 100, "byteLength": 80})";

  // 4 Vec3F32 are 48 bytes, although the view is longer.
  Json doc = documentWith(view, R"({"bufferView": 0, "componentType": 5126, "type": "VEC3", "count": 4})");
  DataList vectors = readAccessor0(doc, chunk.data);
  EXPECT_EQ(vectors.theType, DataType::Vec3F32);
  // The count of 4 decides the length; the view's 80 bytes would hold six Vec3F32.
  EXPECT_EQ(vectors.len, 4);
  EXPECT_EQ(getValues<Vec3f>(vectors), (std::vector<Vec3f>{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}}));
  // Those 48 bytes are charged to the read's budget before the list is made.
  ModelBudget budget(60);
  getAccessorData(doc, doc["accessors"][int64_t{0}], chunk.data, budget);
  EXPECT_EQ(budget.used(), 48u);
  // This budget is reused, so a second read of 48 bytes would bring the total to 96, over the
  // limit of 60, and it throws.
  ExpectError([&] { getAccessorData(doc, doc["accessors"][int64_t{0}], chunk.data, budget); }, "Exception",
              "Cannot load a model whose meshes and images take more than 60 bytes");

  // The accessor's offset of 12 adds to the view's 100: the first value is the float at byte 112.
  doc =
      documentWith(view, R"({"bufferView": 0, "byteOffset": 12, "componentType": 5126, "type": "SCALAR", "count": 2})");
  // 100 + 12 = 112, which is (112 - 100) / 4 = float 3, so the values are 3 and 4.
  EXPECT_EQ(getValues<float>(readAccessor0(doc, chunk.data)),
            (std::vector<float>{3, 4}));

  Bytes shorts;
  shorts.u16(7).u16(65535).u16(300);
  doc = documentWith(R"({"buffer": 0, "byteOffset": 0, "byteLength": 6})",
                     R"({"bufferView": 0, "componentType": 5123, "type": "SCALAR", "count": 3})");
  // 65535 comes back unchanged, so 5123 is read as unsigned 16-bit.
  EXPECT_EQ(getValues<uint16_t>(readAccessor0(doc, shorts.data)),
            (std::vector<uint16_t>{7, 65535, 300}));
}

TEST(glTFAccessor, StridedViewsAreReadElementByElementWithOneWarning) {
  Bytes chunk;
  for (int i = 0; i < 20; ++i) chunk.f32(static_cast<float>(i));
  // Stride 20 bytes = 5 floats: elements at floats 1, 6 and 11 (start 4, 24 and 44).
  const Json doc = documentWith(R"({"buffer": 0, "byteOffset": 4, "byteLength": 60, "byteStride": 20})",
                                R"({"bufferView": 0, "componentType": 5126, "type": "VEC3", "count": 3})");
  DataList list;
  const std::string log = test::CaptureLog(
      LogLevel::lvlWarn, [&] { list = readAccessor0(doc, chunk.data); });
  EXPECT_EQ(getValues<Vec3f>(list), (std::vector<Vec3f>{{1, 2, 3}, {6, 7, 8}, {11, 12, 13}}));
  // The captured text holds exactly one line, so the warning is not repeated per element.
  EXPECT_EQ(log,
            "WARN Congratulations, you try to test a feature (loading buffer data with stride attributes) that we "
            "have no idea where it is used and how it can be tested (need a coresponding *.glb file).\n");

  // The fourth element would end at byte 75 of a chunk of 80: fine; a fifth starts at 84: refused.
  const Json tooMany = documentWith(R"({"buffer": 0, "byteOffset": 4, "byteLength": 60, "byteStride": 20})",
                                    R"({"bufferView": 0, "componentType": 5126, "type": "VEC3", "count": 5})");
  // The warning is captured here only to keep it out of the output; the check is on the error.
  test::CaptureLog(LogLevel::lvlWarn, [&] {
    // The fifth element starts at 4 + 4 × 20 = 84, beyond byte 79 of the 80-byte chunk.
    ExpectError([&] { readAccessor0(tooMany, chunk.data); }, "IndexDefect",
                "index 84 not in 0 .. 79");
  });

  // Stride 0 reads one place for every element, but the list still takes count elements: their size
  // must lie inside the chunk as for an unstrided accessor (6 × 12 bytes from byte 4 do, 7 do not).
  auto strideZero = [](int count) {
    return documentWith(R"({"buffer": 0, "byteOffset": 4, "byteLength": 60, "byteStride": 0})",
                        R"({"bufferView": 0, "componentType": 5126, "type": "VEC3", "count": )" +
                            std::to_string(count) + "}");
  };
  test::CaptureLog(LogLevel::lvlWarn, [&] {
    const Json six = strideZero(6);
    EXPECT_EQ(getValues<Vec3f>(readAccessor0(six, chunk.data)),
              std::vector<Vec3f>(6, Vec3f{1, 2, 3}));
    const Json seven = strideZero(7);
    ExpectError([&] { readAccessor0(seven, chunk.data); }, "IndexDefect",
                "index 87 not in 0 .. 79");
  });
}

TEST(glTFAccessor, RefusesAccessorsItCannotRead) {
  const std::vector<uint8_t> chunk = counting(16);
  const std::string view = R"({"buffer": 0, "byteOffset": 0, "byteLength": 16})";
  struct Case {
    std::string view;
    const char* accessor;
    std::string kind;
    std::string message;
  };
  // The cases are a missing bufferView, a sparse entry, a view on buffer 2, reads past the 16-byte
  // chunk (5 × 4 - 1 = 19, and offset 16), a negative count, and a MAT4 count of 10^12 whose last
  // byte is 10^12 × 64 - 1 = 63999999999999.
  const Case cases[] = {
      {view, R"({"componentType": 5126, "type": "SCALAR", "count": 1})", "KeyError", "key not found: bufferView"},
      {view, R"({"bufferView": 0, "componentType": 5126, "type": "SCALAR", "count": 1, "sparse": {"count": 1}})",
       "Exception", "Sparce accessors are currently not implemented"},
      {R"({"buffer": 2, "byteOffset": 0, "byteLength": 16})",
       R"({"bufferView": 0, "componentType": 5126, "type": "SCALAR", "count": 1})", "AssertionDefect",
       "mesh(71, 3) `bufferView[\"buffer\"].getInt == 0` Currently no external buffers supported"},
      // 5 floats need bytes 0 to 19 of 16: the last byte is reported, nothing is read past the chunk.
      {view, R"({"bufferView": 0, "componentType": 5126, "type": "SCALAR", "count": 5})", "IndexDefect",
       "index 19 not in 0 .. 15"},
      {view, R"({"bufferView": 0, "byteOffset": 16, "componentType": 5121, "type": "SCALAR", "count": 1})",
       "IndexDefect", "index 16 not in 0 .. 15"},
      {view, R"({"bufferView": 0, "componentType": 5121, "type": "SCALAR", "count": -1})", "RangeDefect",
       "value out of range: -1 notin 0 .. 9223372036854775807"},
      // A forged count is refused on the chunk's bounds, before any list is made.
      {view, R"({"bufferView": 0, "componentType": 5126, "type": "MAT4", "count": 1000000000000})", "IndexDefect",
       "index 63999999999999 not in 0 .. 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accessor);
    // The document is rebuilt per case because both the view and the accessor vary between
    // entries.
    const Json doc = documentWith(c.view, c.accessor);
    ExpectError([&] { readAccessor0(doc, chunk); }, c.kind, c.message);
  }
}

}  // namespace
}  // namespace vondrel
