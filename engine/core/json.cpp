// The JSON wrapper: the library parses and prints; this file gives its values the engine's errors and
// defaults, and writes stored values in the engine's float form.
#include "core/json.hpp"

#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "core/errors.hpp"
#include "core/strformat.hpp"

namespace vondrel {

namespace {

using Document = nlohmann::ordered_json;

JsonKind kindOf(const Document* node) {
  if (node == nullptr) return JsonKind::Null;
  switch (node->type()) {
    case nlohmann::json::value_t::boolean: return JsonKind::Bool;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return JsonKind::Int;
    case nlohmann::json::value_t::number_float: return JsonKind::Float;
    case nlohmann::json::value_t::string: return JsonKind::String;
    case nlohmann::json::value_t::array: return JsonKind::Array;
    case nlohmann::json::value_t::object: return JsonKind::Object;
    default: return JsonKind::Null;
  }
}

const char* kindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::Null: return "null";
    case JsonKind::Bool: return "boolean";
    case JsonKind::Int: return "integer";
    case JsonKind::Float: return "float";
    case JsonKind::String: return "string";
    case JsonKind::Array: return "array";
    case JsonKind::Object: return "object";
  }
  return "value";
}

[[noreturn]] void raiseWrongKind(JsonKind wanted, JsonKind got) {
  RaiseJsonError(std::string("expected a JSON ") + kindName(wanted) + ", got " + kindName(got));
}

// The library's message without its "[json.exception.<name>.<id>] " prefix.
std::string libraryMessage(const nlohmann::json::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with("[")) {
    size_t close = text.find("] ");
    if (close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  return std::string(text);
}

// Refuses, before the parse, a document nested deeper than MAX_JSON_DEPTH levels or with an object of
// more than MAX_JSON_MEMBERS members, counted outside strings (a member is a colon at its object's own
// level). The parser keeps its own stack, but printing and every reader that walks a document recurse
// per level; and the ordered object finds a key by walking its members, on every insertion while
// parsing as on every lookup, so that work grows with the square of an object's members.
void checkShape(std::string_view text) {
  constexpr uint32_t ARRAY = UINT32_MAX;
  std::vector<uint32_t> open;  // per open bracket: the object's members so far, or ARRAY
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (open.size() == MAX_JSON_DEPTH)
        RaiseJsonError("document nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
      open.push_back(c == '[' ? ARRAY : 0);
    } else if ((c == ']' || c == '}') && !open.empty()) {
      open.pop_back();
    } else if (c == ':' && !open.empty() && open.back() != ARRAY && ++open.back() > MAX_JSON_MEMBERS) {
      RaiseJsonError("document has an object of more than " + std::to_string(MAX_JSON_MEMBERS) + " members");
    }
  }
}

Document parseDocument(std::string_view text) {
  checkShape(text);
  try {
    return Document::parse(text);
  } catch (const nlohmann::json::exception& e) {
    RaiseJsonError(libraryMessage(e));
  }
}

}  // namespace

// >>reading

Json ParseJson(std::string_view text) {
  auto document = std::make_shared<const Document>(parseDocument(text));
  const Document* root = document.get();
  return Json(std::move(document), root);
}

JsonKind Json::kind() const noexcept { return kindOf(node_); }

size_t Json::len() const noexcept {
  JsonKind k = kind();
  return k == JsonKind::Array || k == JsonKind::Object ? node_->size() : 0;
}

bool Json::hasKey(std::string_view key) const {
  return isObject() && node_->find(key) != node_->end();
}

Json Json::operator[](std::string_view key) const {
  if (!isObject()) raiseWrongKind(JsonKind::Object, kind());
  auto it = node_->find(key);
  if (it == node_->end()) RaiseKeyError(key);
  return Json(document_, &*it);
}

Json Json::operator[](int64_t index) const {
  if (!isArray()) raiseWrongKind(JsonKind::Array, kind());
  int64_t size = static_cast<int64_t>(node_->size());
  if (size == 0) RaiseIndexEmpty();
  if (index < 0 || index >= size) RaiseIndexError(index, 0, size - 1);
  return Json(document_, &(*node_)[static_cast<size_t>(index)]);
}

int64_t Json::getInt() const noexcept {
  if (kind() != JsonKind::Int) return 0;
  return node_->is_number_unsigned() ? static_cast<int64_t>(node_->get<uint64_t>()) : node_->get<int64_t>();
}

double Json::getFloat() const noexcept {
  JsonKind k = kind();
  if (k == JsonKind::Float) return node_->get<double>();
  if (k == JsonKind::Int) return static_cast<double>(getInt());
  return 0.0;
}

std::string Json::getStr() const { return kind() == JsonKind::String ? node_->get_ref<const std::string&>() : ""; }

bool Json::getBool() const noexcept { return kind() == JsonKind::Bool && node_->get<bool>(); }

JsonMember JsonMembers::at(size_t index) const {
  const auto& object = object_.node_->get_ref<const Document::object_t&>();
  const auto& member = *(object.begin() + static_cast<ptrdiff_t>(index));
  return {member.first, Json(object_.document_, &member.second)};
}

std::string Json::dump() const {
  if (node_ == nullptr) return "null";
  return node_->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Json::pretty(int indent) const {
  if (node_ == nullptr) return "null";
  return node_->dump(indent < 0 ? 0 : indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

// >>stored values

std::string JsonTextOfInt(int64_t value) { return std::to_string(value); }

// A NaN's sign bit carries no meaning, but the float formatter writes it ("-nan" for 0/0 on x86).
std::string JsonTextOfFloat(double value) { return std::isnan(value) ? "nan" : FormatFloat(value); }

std::string JsonTextOfBool(bool value) { return value ? "true" : "false"; }

std::string JsonTextOfString(std::string_view value) {
  return Document(std::string(value)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// A stored value's single JSON value.
Json parseStored(std::string_view text, JsonKind wanted) {
  Json value = ParseJson(text);
  JsonKind got = value.kind();
  if (got != wanted && !(wanted == JsonKind::Float && got == JsonKind::Int)) raiseWrongKind(wanted, got);
  return value;
}

}  // namespace

template <>
int64_t FromJsonText<int64_t>(std::string_view text) {
  return parseStored(text, JsonKind::Int).getInt();
}

template <>
int32_t FromJsonText<int32_t>(std::string_view text) {
  int64_t value = FromJsonText<int64_t>(text);
  if (value < INT32_MIN || value > INT32_MAX) RaiseRangeError(value, INT32_MIN, INT32_MAX);
  return static_cast<int32_t>(value);
}

template <>
double FromJsonText<double>(std::string_view text) {
  // JSON has no non-finite numbers; these are the texts the writer gives for them.
  if (text == "nan" || text == "-nan") return std::numeric_limits<double>::quiet_NaN();
  if (text == "inf") return std::numeric_limits<double>::infinity();
  if (text == "-inf") return -std::numeric_limits<double>::infinity();
  return parseStored(text, JsonKind::Float).getFloat();
}

template <>
bool FromJsonText<bool>(std::string_view text) {
  return parseStored(text, JsonKind::Bool).getBool();
}

template <>
std::string FromJsonText<std::string>(std::string_view text) {
  return parseStored(text, JsonKind::String).getStr();
}

}  // namespace vondrel
