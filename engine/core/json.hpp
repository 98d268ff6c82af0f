// The JSON reader (model headers, stored values) and the writer of stored values, over the library's
// insertion-ordered document type, which keeps an object's members in document order.
//
// Reading rules: an absent member raises "KeyError" with "key not found: " and the key; an element
// outside an array raises "IndexDefect"; a member read of a non-object or an element read of a
// non-array raises "JsonError"; the integer, float and text getters give 0, 0.0 and "" for a value of
// another kind (the float getter also reads integers). Malformed text raises "JsonError" with the
// library's message. A key given twice in an object keeps its first place and takes the last value.
//
// Limits: a document nested deeper than MAX_JSON_DEPTH arrays and objects, or with an object of more
// than MAX_JSON_MEMBERS members (a repeated key counts again), raises "JsonError" before it is parsed.
// An object finds a member by walking its members, when parsing as when reading, so the bound on
// members is what keeps the work linear in the text's length: 1 MB parses in at most about 0.15 s
// optimised and 0.5 s in the unoptimised debug build, holding at most about 35 MB (measured on its
// worst shapes: arrays of small values, objects of MAX_JSON_MEMBERS one- and two-letter keys).
//
// The writer writes scalars only: the stored values are ints, floats and flags (and texts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>

namespace vondrel {

inline constexpr size_t MAX_JSON_DEPTH = 512;
// Far above what model headers and stored values hold: glTF defines at most 20 members for any of its
// objects (the model reader refuses more than 64 in those it reads), and a stored value is a scalar.
inline constexpr size_t MAX_JSON_MEMBERS = 128;

enum class JsonKind : uint8_t { Null, Bool, Int, Float, String, Array, Object };

class JsonMembers;
class JsonElements;

// One value of a parsed document. Copies are cheap and share the document, which lives as long as
// any value of it does.
class Json {
 public:
  Json() = default;  // null

  JsonKind kind() const noexcept;
  bool isNull() const noexcept { return kind() == JsonKind::Null; }
  bool isObject() const noexcept { return kind() == JsonKind::Object; }
  bool isArray() const noexcept { return kind() == JsonKind::Array; }

  // The number of members of an object or elements of an array; 0 for every other value.
  size_t len() const noexcept;
  // Whether an object has the member; false for every other value.
  bool hasKey(std::string_view key) const;

  Json operator[](std::string_view key) const;
  Json operator[](int64_t index) const;

  int64_t getInt() const noexcept;      // 0 unless an integer
  double getFloat() const noexcept;     // 0.0 unless an integer or a float
  std::string getStr() const;           // "" unless a text
  bool getBool() const noexcept;        // false unless a flag

  // Iteration in document order: `for (auto [key, value] : node.members())`, `for (Json e : node.elements())`.
  JsonMembers members() const;
  JsonElements elements() const;

  // The value as text: compact, or pretty-printed with indent blanks per level.
  std::string dump() const;
  std::string pretty(int indent = 2) const;

 private:
  friend Json ParseJson(std::string_view text);
  friend class JsonMembers;
  using Document = nlohmann::ordered_json;
  Json(std::shared_ptr<const Document> document, const Document* node)
      : document_(std::move(document)), node_(node) {}

  std::shared_ptr<const Document> document_;
  const Document* node_ = nullptr;  // null for the default null value
};

Json ParseJson(std::string_view text);

struct JsonMember {
  std::string_view key;  // valid while the document lives
  Json value;
};

class JsonMembers {
 public:
  class iterator {
   public:
    JsonMember operator*() const { return owner_->at(index_); }
    iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const iterator& other) const { return index_ == other.index_; }

   private:
    friend class JsonMembers;
    iterator(const JsonMembers* owner, size_t index) : owner_(owner), index_(index) {}
    const JsonMembers* owner_;
    size_t index_;
  };

  explicit JsonMembers(Json object) : object_(std::move(object)) {}
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, object_.isObject() ? object_.len() : 0}; }
  JsonMember at(size_t index) const;

 private:
  Json object_;
};

class JsonElements {
 public:
  class iterator {
   public:
    Json operator*() const { return (*array_)[static_cast<int64_t>(index_)]; }
    iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const iterator& other) const { return index_ == other.index_; }

   private:
    friend class JsonElements;
    iterator(const Json* array, size_t index) : array_(array), index_(index) {}
    const Json* array_;
    size_t index_;
  };

  explicit JsonElements(Json array) : array_(std::move(array)) {}
  iterator begin() const { return {&array_, 0}; }
  iterator end() const { return {&array_, array_.isArray() ? array_.len() : 0}; }

 private:
  Json array_;
};

inline JsonMembers Json::members() const { return JsonMembers(*this); }
inline JsonElements Json::elements() const { return JsonElements(*this); }

// >>stored values

std::string JsonTextOfInt(int64_t value);
std::string JsonTextOfFloat(double value);  // FormatFloat: 1.0 -> "1.0", 0.1 -> "0.1"; every NaN "nan"
std::string JsonTextOfBool(bool value);
std::string JsonTextOfString(std::string_view value);

// The JSON text of a stored value: an integer, a float, a flag or a text.
template <class T>
std::string ToJsonText(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return JsonTextOfBool(value);
  } else if constexpr (std::is_integral_v<T>) {
    return JsonTextOfInt(static_cast<int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    return JsonTextOfFloat(static_cast<double>(value));
  } else {
    return JsonTextOfString(std::string_view(value));
  }
}

// Parses a stored value's text as T (int32_t, int64_t, double, bool or std::string). A text that is
// no JSON, or a value of another kind, raises "JsonError"; a float takes an integer as well, and the
// texts "nan", "inf" and "-inf", which the writer gives for the non-finite floats (and "-nan", which
// older writers gave for a NaN with its sign bit set); an integer outside
// int32_t raises "RangeDefect".
template <class T>
T FromJsonText(std::string_view text);
template <>
int32_t FromJsonText<int32_t>(std::string_view text);
template <>
int64_t FromJsonText<int64_t>(std::string_view text);
template <>
double FromJsonText<double>(std::string_view text);
template <>
bool FromJsonText<bool>(std::string_view text);
template <>
std::string FromJsonText<std::string>(std::string_view text);

}  // namespace vondrel
