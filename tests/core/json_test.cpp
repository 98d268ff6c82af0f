#include "core/json.hpp"

#include <gtest/gtest.h>

#include "support/cpu_clock.hpp"
#include "support/expect_error.hpp"

#include <cmath>
#include <functional>
#include <limits>

#include "core/errors.hpp"

namespace vondrel {
namespace {

using test::ExpectError;

TEST(Json, MembersKeepDocumentOrderAndPrettyPrintsWithIndent) {
  Json doc = ParseJson(R"({"z": 1, "a": [true, null], "m": {"y": "t", "b": 2.5}})");
  std::string keys;
  for (auto [key, value] : doc.members()) keys += std::string(key) + ",";
  EXPECT_EQ(keys, "z,a,m,");
  keys.clear();
  for (auto [key, value] : doc["m"].members()) keys += std::string(key) + ",";
  EXPECT_EQ(keys, "y,b,");
  EXPECT_EQ(doc.pretty(2),
            "{\n  \"z\": 1,\n  \"a\": [\n    true,\n    null\n  ],\n  \"m\": {\n    \"y\": \"t\",\n    \"b\": 2.5\n  }\n}");
  EXPECT_EQ(doc.dump(), R"({"z":1,"a":[true,null],"m":{"y":"t","b":2.5}})");
  // A repeated key keeps its first place and takes the last value.
  EXPECT_EQ(ParseJson(R"({"a": 1, "b": 2, "a": {"x": 3}})").dump(), R"({"a":{"x":3},"b":2})");
}

TEST(Json, GettersGiveDefaultsForOtherKinds) {
  // glTF pads its JSON chunk with blanks.
  Json doc = ParseJson(R"({"i": -3, "u": 7, "f": 2.5, "s": "x", "b": true, "n": null, "a": [1, 2], "o": {}}   )");
  struct Case {
    const char* key;
    JsonKind kind;
    int64_t asInt;
    double asFloat;
    const char* asStr;
    size_t len;
  };
  const Case cases[] = {
      {"i", JsonKind::Int, -3, -3.0, "", 0},          {"u", JsonKind::Int, 7, 7.0, "", 0},
      {"f", JsonKind::Float, 0, 2.5, "", 0},          {"s", JsonKind::String, 0, 0.0, "x", 0},
      {"b", JsonKind::Bool, 0, 0.0, "", 0},           {"n", JsonKind::Null, 0, 0.0, "", 0},
      {"a", JsonKind::Array, 0, 0.0, "", 2},          {"o", JsonKind::Object, 0, 0.0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Json v = doc[c.key];
    EXPECT_EQ(v.kind(), c.kind);
    EXPECT_EQ(v.getInt(), c.asInt);
    EXPECT_EQ(v.getFloat(), c.asFloat);
    EXPECT_EQ(v.getStr(), c.asStr);
    EXPECT_EQ(v.len(), c.len);
    EXPECT_TRUE(doc.hasKey(c.key));
  }
  EXPECT_FALSE(doc.hasKey("uri"));
  EXPECT_FALSE(doc["a"].hasKey("uri"));
  EXPECT_EQ(doc["a"][1].getInt(), 2);
  int64_t sum = 0;
  for (Json e : doc["a"].elements()) sum += e.getInt();
  EXPECT_EQ(sum, 3);
}

// Nesting is bounded when parsing, so that printing (the debug log of a model) and the readers that
// walk a document never recurse without limit.
TEST(Json, NestingDeeperThanTheLimitIsRefused) {
  auto nested = [](size_t depth, std::string_view inner = "") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
  };
  EXPECT_TRUE(ParseJson(nested(MAX_JSON_DEPTH)).pretty(2).starts_with("[\n  [\n"));
  // Brackets inside strings do not count.
  EXPECT_EQ(ParseJson(nested(MAX_JSON_DEPTH, R"("[[[{\"[")")).kind(), JsonKind::Array);
  const std::string message = "document nested deeper than 512 levels";
  ExpectError([&] { ParseJson(nested(MAX_JSON_DEPTH + 1)); }, "JsonError", message);
  ExpectError([&] { ParseJson(R"({"a": )" + nested(100000) + "}"); }, "JsonError", message);
}

// An object finds a key by walking its members, on every insertion while parsing: without the bound a
// 1 MB object of short keys took seconds even optimised.
TEST(Json, ObjectsOfMoreMembersThanTheLimitAreRefused) {
  auto object = [](size_t members, auto keyOf) {
    std::string text = "{";
    for (size_t i = 0; i < members; ++i) text += (i == 0 ? "\"" : ",\"") + keyOf(i) + "\": \"a:b\"";
    return text + "}";
  };
  auto distinct = [](size_t i) { return std::to_string(i); };
  Json full = ParseJson(object(MAX_JSON_MEMBERS, distinct));
  EXPECT_EQ(full.len(), MAX_JSON_MEMBERS);
  EXPECT_EQ(full[std::to_string(MAX_JSON_MEMBERS - 1)].getStr(), "a:b");
  // Each object counts its own members; colons in keys and values do not count.
  const std::string nested = object(MAX_JSON_MEMBERS, [&](size_t i) { return "k:" + std::to_string(i); });
  EXPECT_EQ(ParseJson("[" + nested + ", {\"a\": " + nested + ", \"b\": [" + nested + "]}]")[1]["a"].len(),
            MAX_JSON_MEMBERS);

  const std::string message = "document has an object of more than 128 members";
  ExpectError([&] { ParseJson(object(MAX_JSON_MEMBERS + 1, distinct)); }, "JsonError", message);
  ExpectError([&] { ParseJson(object(MAX_JSON_MEMBERS + 1, [](size_t) { return std::string("k"); })); }, "JsonError",
              message);  // a repeated key counts again
  ExpectError([&] { ParseJson("[[{\"a\": 1}, " + object(MAX_JSON_MEMBERS + 1, distinct) + "]]"); }, "JsonError",
              message);
  // CPU seconds of the refusal of a 1 MB object: measured 0.0001-0.0002 s unoptimised and under
  // AddressSanitizer, since it ends at the 129th member; parsed whole, as before the bound, it took
  // seconds.
  constexpr double LARGE_LIMIT_SECONDS = 0.05;
  const std::string large = object(90000, distinct);
  ASSERT_GT(large.size(), 900000u);
  const double t = test::CpuSecondsOf([&] { ExpectError([&] { ParseJson(large); }, "JsonError", message); });
  EXPECT_LT(t, LARGE_LIMIT_SECONDS);
}

TEST(Json, ErrorsNameTheirCause) {
  Json doc = ParseJson(R"({"bufferViews": [{"buffer": 0}], "buffers": [], "name": "x"})");
  ExpectError([&] { doc["bufferViews"][0]["byteOffset"]; }, "KeyError", "key not found: byteOffset");
  ExpectError([&] { doc["bufferViews"][1]; }, "IndexDefect", "index 1 not in 0 .. 0");
  ExpectError([&] { doc["bufferViews"][-1]; }, "IndexDefect", "index -1 not in 0 .. 0");
  ExpectError([&] { doc["buffers"][0]; }, "IndexDefect", "index out of bounds, the container is empty");
  ExpectError([&] { doc["bufferViews"]["buffer"]; }, "JsonError", "expected a JSON object, got array");
  ExpectError([&] { doc["name"][0]; }, "JsonError", "expected a JSON array, got string");
  // Malformed text: the library's message, without its internal prefix.
  for (const char* text : {R"({"a": nul})", "", "[1, 2"}) {
    SCOPED_TRACE(text);
    try {
      ParseJson(text);
      ADD_FAILURE() << "nothing raised";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), "JsonError");
      EXPECT_TRUE(e.message().starts_with("parse error at line 1, column ")) << e.message();
    }
  }
}

// 0/0 gives a NaN with the sign bit set on x86; the zero is volatile so the division happens at run
// time, as it does in the game.
TEST(Json, EveryStoredNaNIsWrittenAsNanAndReadBack) {
  volatile float zero32 = 0.0f;
  volatile double zero64 = 0.0;
  const double nans[] = {zero32 / zero32, zero64 / zero64, -(zero64 / zero64),
                         std::numeric_limits<double>::quiet_NaN()};
  for (double nan : nans) {
    SCOPED_TRACE(std::signbit(nan) ? "sign bit set" : "sign bit clear");
    EXPECT_EQ(ToJsonText(nan), "nan");
    EXPECT_EQ(ToJsonText(static_cast<float>(nan)), "nan");
    EXPECT_TRUE(std::isnan(FromJsonText<double>(ToJsonText(nan))));
  }
}

TEST(Json, StoredValuesRoundTrip) {
  EXPECT_EQ(ToJsonText(3), "3");
  EXPECT_EQ(ToJsonText(int64_t{-9007199254740993}), "-9007199254740993");
  EXPECT_EQ(ToJsonText(1.0), "1.0");
  EXPECT_EQ(ToJsonText(0.1), "0.1");
  EXPECT_EQ(ToJsonText(1e16), "1e+16");
  EXPECT_EQ(ToJsonText(0.75f), "0.75");
  EXPECT_EQ(ToJsonText(true), "true");
  EXPECT_EQ(ToJsonText(false), "false");
  EXPECT_EQ(ToJsonText(std::string("say \"hi\"\n")), R"("say \"hi\"\n")");

  EXPECT_EQ(FromJsonText<int64_t>("3"), 3);
  EXPECT_EQ(FromJsonText<int32_t>("-7"), -7);
  EXPECT_EQ(FromJsonText<double>("1.0"), 1.0);
  EXPECT_EQ(FromJsonText<double>("3"), 3.0);  // a float takes an integer
  EXPECT_EQ(FromJsonText<double>(ToJsonText(0.1)), 0.1);
  EXPECT_EQ(FromJsonText<bool>("true"), true);
  EXPECT_EQ(FromJsonText<std::string>(R"("say \"hi\"\n")"), "say \"hi\"\n");
  // The non-finite floats are written as FormatFloat writes them and read back.
  for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
    EXPECT_EQ(FromJsonText<double>(ToJsonText(v)), v);
  EXPECT_TRUE(std::isnan(FromJsonText<double>(ToJsonText(std::numeric_limits<double>::quiet_NaN()))));
  EXPECT_TRUE(std::isnan(FromJsonText<double>("-nan")));  // as earlier builds stored 0/0

  ExpectError([] { FromJsonText<int64_t>("1.5"); }, "JsonError", "expected a JSON integer, got float");
  ExpectError([] { FromJsonText<bool>("1"); }, "JsonError", "expected a JSON boolean, got integer");
  ExpectError([] { FromJsonText<int32_t>("4294967296"); }, "RangeDefect",
              "value out of range: 4294967296 notin -2147483648 .. 2147483647");
}

}  // namespace
}  // namespace vondrel
