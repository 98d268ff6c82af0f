// DataList: the type-independent operations, each visiting the one sequence the tag selects.
#include "core/dynamic_arrays.hpp"

#include <algorithm>
#include <cctype>
#include <array>
#include <limits>
#include <utility>

#include "core/strformat.hpp"

namespace vondrel {

namespace {

// A fresh empty sequence of the type's alternative, chosen by ordinal.
template <size_t... I>
DataValues emptyValues(DataType type, std::index_sequence<I...>) {
  using Make = DataValues (*)();
  // Holds one maker per variant alternative, indexed by the tag's ordinal. This relies on ordinal
  // k of DataType naming the k-th alternative of DataValues.
  static constexpr std::array<Make, sizeof...(I)> makers = {
      +[]() -> DataValues { return DataValues(std::in_place_index<I>); }...};
  return makers[static_cast<size_t>(type)]();
}

// Each list's sequence sits behind a shared pointer, so copying a DataList struct shares the
// sequence. Copy builds a fresh one instead.
std::shared_ptr<DataValues> newValues(DataType type) {
  return std::make_shared<DataValues>(emptyValues(type, std::make_index_sequence<DATA_TYPE_COUNT>{}));
}

// This is the real element count, which can differ from the declared len, as it does for texture
// lists.
size_t sequenceLength(const DataList& list) {
  return std::visit([](const auto& seq) { return seq.size(); }, *list.values);
}

template <class T>
void appendElementText(std::string& out, const T& element) {
  if constexpr (IsVec<T> || IsMat<T> || std::is_same_v<T, Texture>)
    out += toString(element);
  else
    out += Str(element);
}

}  // namespace

namespace detail {

// The field name is the lower-cased toString of the requested tag, except that TextureType maps to
// "texture".
void RaiseDataListField(DataType requested, DataType tag) {
  // The variant field of a tag is its name in lower case; TextureType's is "texture".
  std::string field = requested == DataType::TextureType ? "texture" : std::string(toString(requested));
  for (char& c : field) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  RaiseFieldError(field, "DataList", "theType", toString(tag));
}

// The negative test comes first, so the unsigned cast only sees non-negative indices. For example,
// i = 5 with length 3 reports the range 0 to 2.
void CheckDataListIndex(int64_t i, size_t length) {
  if (i < 0 || static_cast<uint64_t>(i) >= length) [[unlikely]] {
    if (length == 0) RaiseIndexEmpty();
    RaiseIndexError(i, 0, static_cast<int64_t>(length) - 1);
  }
}

}  // namespace detail

DataList::DataList() : values(newValues(DataType::Float32)) {}

// >>constructors

DataList InitDataList(DataType theType, int64_t len) {
  DataList list;
  list.theType = theType;
  list.values = newValues(theType);
  // The tag and an empty sequence of its type must be set first, because SetLen reads theType and
  // resizes that sequence.
  SetLen(list, len);
  return list;
}

DataList Copy(const DataList& list) {
  // The result gets its own sequence, and its len becomes 0 + list.len.
  DataList result = InitDataList(list.theType, 0);
  AppendValues(result, list);
  return result;
}

// >>whole list

void SetLen(DataList& list, int64_t len) {
  list.len = len;
  // A texture list declares its length alone; its textures arrive with setValues.
  if (list.theType == DataType::TextureType) return;
  // Only non-texture lists reach this check, so a texture list accepts a negative len.
  if (len < 0) RaiseRangeError(len, 0, std::numeric_limits<int64_t>::max());
  // Resizing truncates or pads with value-initialized elements.
  std::visit([len](auto& seq) { seq.resize(static_cast<size_t>(len)); }, *list.values);
}

void AppendValues(DataList& value, const DataList& data) {
  if (value.theType != data.theType)
    RaiseAssertion({"dynamic_arrays", 591, 3}, "value.theType == data.theType",
                   Str("Expected datalist of type ", toString(value.theType), " but got ", toString(data.theType)));
  // The declared lengths are added even where they differ from the sequences' real sizes.
  value.len += data.len;
  std::visit(
      [&data](auto& dst) {
        using Seq = std::remove_reference_t<decltype(dst)>;
        // The tags are equal, so data holds the same alternative as value.
        const Seq& src = std::get<Seq>(*data.values);
        // src may be dst itself: reserve first, so indexing src stays valid while dst grows.
        const size_t n = src.size();
        dst.reserve(dst.size() + n);
        for (size_t k = 0; k < n; ++k) dst.push_back(src[k]);
      },
      *value.values);
}

uint64_t Size(const DataList& list) {
  // A negative len counts as 0. A list declaring 10 elements but holding 4 gives 4 × Size(theType)
  // bytes.
  const uint64_t declared = list.len > 0 ? static_cast<uint64_t>(list.len) : 0;
  return Size(list.theType) * std::min<uint64_t>(declared, sequenceLength(list));
}

const void* GetPointer(const DataList& list) {
  // Texture lists and empty sequences both give nullptr.
  if (list.theType == DataType::TextureType) return nullptr;
  return std::visit([](const auto& seq) -> const void* { return seq.empty() ? nullptr : seq.data(); }, *list.values);
}

// Prints every stored element, regardless of the declared len.
std::string toString(const DataList& list) {
  std::string out = "[";
  std::visit(
      [&out](const auto& seq) {
        for (size_t k = 0; k < seq.size(); ++k) {
          if (k > 0) out += ", ";
          appendElementText(out, seq[k]);
        }
      },
      *list.values);
  out += "]";
  return out;
}

// >>elements

void AppendFrom(DataList& a, int64_t i, const DataList& b, int64_t j) {
  // Overwrites element i of a with element j of b. Both must already exist, and neither length
  // changes.
  Assert(a.theType == b.theType, {"dynamic_arrays", 639, 3}, "a.theType == b.theType");
  std::visit(
      [&](auto& dst) {
        using Seq = std::remove_reference_t<decltype(dst)>;
        const Seq& src = std::get<Seq>(*b.values);
        // Both indices are checked against the real sequence sizes, not against len.
        detail::CheckDataListIndex(i, dst.size());
        detail::CheckDataListIndex(j, src.size());
        dst[static_cast<size_t>(i)] = src[static_cast<size_t>(j)];
      },
      *a.values);
}

}  // namespace vondrel
