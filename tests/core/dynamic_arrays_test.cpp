/*
 * Exercises DataList, a tagged list of GPU element values whose copies share one value sequence
 * while each keeps its own len. The tests fix how len and the shared sequence drift apart, how
 * Size and GetPointer stay within the values that exist, and the order in which bounds, tag and
 * length checks fire, with their exact messages. They also cover appending and overwriting between
 * lists, and the text form.
 */
#include "core/dynamic_arrays.hpp"

#include <gtest/gtest.h>

#include "support/expect_error.hpp"

#include <functional>
#include <vector>

namespace vondrel {
namespace {

using test::ExpectError;

// Plain assignment shares the sequence, so a write through b is seen through a; SetLen(b, 10) then
// grows that shared sequence to 10 zeros while a.len stays 4.
TEST(DataList, CopiesShareValuesButNotLen) {
  DataList a = InitDataList({1.0f, 2.0f, 3.0f, 4.0f});
  DataList b = a;
  setValue(b, 1, 20.0f);
  EXPECT_EQ(getValue<float>(a, 1), 20.0f);

  SetLen(b, 10);
  EXPECT_EQ(b.len, 10);
  EXPECT_EQ(a.len, 4);
  EXPECT_EQ(getValues<float>(a).size(), 10u);
  EXPECT_EQ(getValue<float>(a, 9), 0.0f);

  // getValues is the list's own sequence, not a copy.
  getValues<float>(a)[0] = 7.0f;
  EXPECT_EQ(getValue<float>(b, 0), 7.0f);

  // Copy duplicates the sequence, keeping all 10 elements and the source's len of 4, so later
  // writes to c leave a alone.
  DataList c = Copy(a);
  setValue(c, 0, 99.0f);
  EXPECT_EQ(getValue<float>(a, 0), 7.0f);
  EXPECT_EQ(c.len, 4);
  EXPECT_EQ(getValues<float>(c).size(), 10u);  // every element of the sequence is copied
}

// Size is element bytes times element count: three Vec3F32 give 3 × 12 = 36 and two Mat4F32 give 2
// × 64 = 128; an empty list has no pointer.
TEST(DataList, SizesAndPointers) {
  DataList v = InitDataList(DataType::Vec3F32, 3);
  EXPECT_EQ(Size(v), 36u);
  EXPECT_EQ(getValues<Vec3f>(v), std::vector<Vec3f>(3));
  EXPECT_EQ(GetPointer(v), getValues<Vec3f>(v).data());

  EXPECT_EQ(GetPointer(InitDataList(DataType::Mat4F32, 0)), nullptr);
  EXPECT_EQ(Size(InitDataList(DataType::Mat4F32, 2)), 128u);

  // A texture list made with a length keeps that len but holds no textures, so its Size is 0;
  // setValues then sets len to the number of values given.
  DataList t = InitDataList(DataType::TextureType, 2);
  EXPECT_EQ(t.len, 2);
  EXPECT_TRUE(getValues<Texture>(t).empty());
  EXPECT_EQ(Size(t), 0u);
  EXPECT_EQ(GetPointer(t), nullptr);
  setValues(t, std::vector<Texture>{Texture("a", NewImage<GrayPixel>(1, 1))});
  EXPECT_EQ(t.len, 1);
  EXPECT_EQ(GetPointer(t), nullptr);  // textures are never uploaded as bytes
}

TEST(DataList, ShrinkThroughOneCopyNeverLetsAnotherReachPastTheValues) {
  DataList a = InitDataList({Vec4f{1, 2, 3, 4}, Vec4f{5, 6, 7, 8}, Vec4f{9, 10, 11, 12}});
  DataList b = a;
  SetLen(b, 1);
  EXPECT_EQ(a.len, 3);  // a still declares three
  EXPECT_EQ(Size(a), 16u);  // but only one value exists to upload
  EXPECT_EQ(Size(b), 16u);
  // Bounds on getValue and setValue come from the sequence, not from len: a still declares 3, but
  // only index 0 exists, hence the range 0 .. 0.
  ExpectError([&] { getValue<Vec4f>(a, 2); }, "IndexDefect", "index 2 not in 0 .. 0");
  ExpectError([&] { setValue(a, 2, Vec4f{}); }, "IndexDefect", "index 2 not in 0 .. 0");

  // With the shared sequence emptied, a has nothing to upload and gives a null pointer despite its
  // len.
  SetLen(b, 0);
  EXPECT_EQ(Size(a), 0u);
  EXPECT_EQ(GetPointer(a), nullptr);

  // An append of the too-long record adds its declared len, yet Size stays within the values.
  DataList c = InitDataList(DataType::Vec4F32, 0);
  AppendValues(c, a);
  EXPECT_EQ(c.len, 3);
  EXPECT_EQ(Size(c), 0u);
}

TEST(DataList, Append) {
  DataList a = InitDataList({1.0f, 2.0f, 3.0f});
  AppendValues(a, InitDataList({4.0f, 5.0f}));
  EXPECT_EQ(a.len, 5);
  EXPECT_EQ(getValues<float>(a), (std::vector<float>{1, 2, 3, 4, 5}));

  // Appending to itself, or to a copy sharing the sequence, appends the elements as they were.
  DataList b = InitDataList({Mat4{}, Unit4f32});
  AppendValues(b, b);
  EXPECT_EQ(getValues<Mat4>(b), (std::vector<Mat4>{Mat4{}, Unit4f32, Mat4{}, Unit4f32}));
  EXPECT_EQ(b.len, 4);
  DataList shared = b;
  // shared already points at b's four-element sequence, so the append yields 8 elements while
  // shared.len stays 4.
  AppendValues(b, shared);
  EXPECT_EQ(getValues<Mat4>(b).size(), 8u);
  EXPECT_EQ(b.len, 8);
  EXPECT_EQ(shared.len, 4);

  DataList textures = InitDataList(DataType::TextureType, 0);
  AppendValues(textures, InitDataList({Texture("x", NewImage<GrayPixel>(1, 1))}));
  EXPECT_EQ(textures.len, 1);
  EXPECT_EQ(getValues<Texture>(textures)[0].name, "x");
}

TEST(DataList, AppendFromOverwritesOneElement) {
  DataList a = InitDataList({Vec2f{0, 0}, Vec2f{1, 1}});
  DataList b = InitDataList({Vec2f{5, 5}, Vec2f{6, 6}, Vec2f{7, 7}});
  // AppendFrom writes b's element 2 over a's index 0 in place; neither len changes.
  AppendFrom(a, 0, b, 2);
  EXPECT_EQ(getValues<Vec2f>(a), (std::vector<Vec2f>{{7, 7}, {1, 1}}));
  EXPECT_EQ(a.len, 2);
  EXPECT_EQ(b.len, 3);
}

TEST(DataList, ChecksInOrderWithTheirMessages) {
  DataList f = InitDataList({1.0f, 2.0f, 3.0f, 4.0f, 5.0f});
  DataList v3 = InitDataList({Vec3f{}});
  DataList v2 = InitDataList({Vec2f{}});
  const std::string vec3OfFloat = "field 'vec3f32' is not accessible for type 'DataList' using 'theType = Float32'";

  // setValue first asserts i < len, so index 5 of a five-element list fails there whatever the
  // value type.
  ExpectError([&] { setValue(f, 5, 1.0f); }, "AssertionDefect", "dynamic_arrays(258, 3) `i < value.len` ");
  // The index assertion comes before the tag check.
  ExpectError([&] { setValue(f, 5, Vec3f{}); }, "AssertionDefect", "dynamic_arrays(258, 3) `i < value.len` ");
  ExpectError([&] { setValue(f, 0, Vec3f{}); }, "FieldDefect", vec3OfFloat);
  // getValue checks the tag before the index, so asking for Vec3f at 9 gives the field error,
  // while the float lookup reports the range 0 .. 4.
  ExpectError([&] { getValue<Vec3f>(f, 9); }, "FieldDefect", vec3OfFloat);
  ExpectError([&] { getValue<float>(f, 9); }, "IndexDefect", "index 9 not in 0 .. 4");
  ExpectError([&] { getValue<float>(InitDataList(DataType::Float32, 0), 0); }, "IndexDefect",
              "index out of bounds, the container is empty");
  ExpectError([&] { getValues<Vec3f>(f); }, "FieldDefect", vec3OfFloat);
  ExpectError([&] { getValues<Texture>(f); }, "FieldDefect",
              "field 'texture' is not accessible for type 'DataList' using 'theType = Float32'");
  ExpectError([&] { getValues<uint16_t>(v3); }, "FieldDefect",
              "field 'uint16' is not accessible for type 'DataList' using 'theType = Vec3F32'");

  // setValues has already applied the new length when its tag check fails.
  ExpectError([&] { setValues(f, std::vector<Vec3f>(2)); }, "FieldDefect", vec3OfFloat);
  EXPECT_EQ(f.len, 2);
  // The length change also trimmed the float values, leaving the first two.
  EXPECT_EQ(getValues<float>(f), (std::vector<float>{1, 2}));

  // A failed append changes nothing.
  ExpectError([&] { AppendValues(v3, v2); }, "AssertionDefect",
              "dynamic_arrays(591, 3) `value.theType == data.theType` Expected datalist of type Vec3F32 but got Vec2F32");
  EXPECT_EQ(v3.len, 1);
  EXPECT_EQ(getValues<Vec3f>(v3).size(), 1u);

  // AppendFrom checks the two tags first, then a's index, then b's index, each against v3's single
  // element.
  ExpectError([&] { AppendFrom(v3, 0, v2, 0); }, "AssertionDefect", "dynamic_arrays(639, 3) `a.theType == b.theType` ");
  ExpectError([&] { AppendFrom(v3, 1, v3, 0); }, "IndexDefect", "index 1 not in 0 .. 0");
  ExpectError([&] { AppendFrom(v3, 0, v3, 3); }, "IndexDefect", "index 3 not in 0 .. 0");

  // SetLen stores the length before it refuses a negative one.
  ExpectError([&] { SetLen(v3, -1); }, "RangeDefect", "value out of range: -1 notin 0 .. 9223372036854775807");
  EXPECT_EQ(v3.len, -1);
  EXPECT_EQ(Size(v3), 0u);
}

TEST(DataList, EveryTypeTheEngineUses) {
  // Building from a std::vector picks the tag from the element type, here UInt16; setValues with
  // one value replaces the whole sequence.
  DataList u16 = InitDataList(std::vector<uint16_t>{1, 2, 3});
  EXPECT_EQ(u16.theType, DataType::UInt16);
  setValues(u16, std::vector<uint16_t>{9});
  EXPECT_EQ(getValues<uint16_t>(u16), std::vector<uint16_t>{9});

  DataList u32 = InitDataList(DataType::UInt32, 2);
  // getValues returns a reference, so this writes element 1 in place; two UInt32 values give Size
  // 8.
  getValues<uint32_t>(u32)[1] = 5;
  EXPECT_EQ(Size(u32), 8u);

  DataList v4 = InitDataList({Vec4f{1, 0, 0, 1}});
  setValues(v4, {Vec4f{0, 1, 0, 1}, Vec4f{0, 0, 1, 1}});
  setValue(v4, 1, Vec4f{1, 1, 1, 1});
  EXPECT_EQ(getValue<Vec4f>(v4, 1), (Vec4f{1, 1, 1, 1}));
  EXPECT_EQ(v4.theType, DataType::Vec4F32);

  const Texture tex("t", NewImage<GrayPixel>(2, 1));
  DataList t = InitDataList({tex});
  EXPECT_EQ(t.theType, DataType::TextureType);
  EXPECT_EQ(getValues<Texture>(t)[0], tex);
}

TEST(DataList, Text) {
  // Floats print with at least one decimal, integers plainly, vectors with five decimals and two
  // blanks between parts, and textures as name, width x height and pixel kind.
  EXPECT_EQ(toString(InitDataList(DataType::Vec3F32, 0)), "[]");
  EXPECT_EQ(toString(InitDataList({1.5f, 2.0f})), "[1.5, 2.0]");
  EXPECT_EQ(toString(InitDataList(std::vector<int8_t>{-3, 4})), "[-3, 4]");
  EXPECT_EQ(toString(InitDataList({Vec2f{1, -2.5f}})), "[(1.00000  -2.50000)]");
  EXPECT_EQ(toString(InitDataList({Texture("t", NewImage<GrayPixel>(2, 3))})), "[t 2x3 (gray)]");
}

}  // namespace
}  // namespace vondrel
