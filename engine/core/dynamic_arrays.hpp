// DataList: a list of values of one DataType, tagged at run time, that carries every vertex and
// instance attribute, material value and shader global to the GPU.
//
// Copies of a DataList share their values (one reference-counted sequence); `len` belongs to each
// record. `Copy` makes an independent list. The values of each type lie contiguously, so
// GetPointer and Size describe exactly the bytes a GPU buffer of that format holds.
// Main thread only: the shared sequence has no lock.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ranges>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/errors.hpp"
#include "core/gpu_types.hpp"

namespace vondrel {

namespace detail {
template <class List>
struct SequenceVariant;
template <class... Ts>
struct SequenceVariant<TypeList<Ts...>> {
  using type = std::variant<std::vector<Ts>...>;
};
}  // namespace detail

// One sequence per DataType; the alternative's index is the DataType's ordinal.
using DataValues = detail::SequenceVariant<DataElements>::type;

struct DataList {
  int64_t len = 0;                        // elements this record declares
  DataType theType = DataType::Float32;   // which sequence `values` holds
  std::shared_ptr<DataValues> values;     // shared by every copy of the record

  DataList();  // an empty Float32 list
};

// >>constructors

// A new list of the type with its own empty sequence, then SetLen to len.
DataList InitDataList(DataType theType, int64_t len);

// A list tagged GetDataType<T> holding a copy of the values.
template <class T>
DataList InitDataList(std::span<const T> values);
template <std::ranges::contiguous_range R>
DataList InitDataList(const R& values) {
  return InitDataList(std::span<const std::ranges::range_value_t<R>>(values));
}
template <class T>
DataList InitDataList(std::initializer_list<T> values) {
  return InitDataList(std::span<const T>(values.begin(), values.size()));
}

// An independent list: same tag, a copy of every element, the same len.
DataList Copy(const DataList& list);

// >>whole list

// Sets len; for every type but TextureType also resizes the shared sequence (new elements zero).
void SetLen(DataList& list, int64_t len);

// SetLen to the count, then the tag check, then the shared sequence becomes a copy of the values.
template <class T>
void setValues(DataList& list, std::span<const T> values);
template <std::ranges::contiguous_range R>
void setValues(DataList& list, const R& values) {
  setValues(list, std::span<const std::ranges::range_value_t<R>>(values));
}
template <class T>
void setValues(DataList& list, std::initializer_list<T> values) {
  setValues(list, std::span<const T>(values.begin(), values.size()));
}

// The list's own shared sequence: writes through it land in every copy of the list.
template <class T>
std::vector<T>& getValues(const DataList& list);

// Appends data's elements (as they were before the call, also when both share one sequence) and
// adds data.len to value.len. The tags must be equal.
void AppendValues(DataList& value, const DataList& data);

// Bytes to upload from GetPointer: the type's size times len, but never past the shared sequence,
// which another copy may have shrunk. 0 for TextureType.
uint64_t Size(const DataList& list);

// The first element's address, or null when the sequence is empty and always for TextureType.
// Valid until the sequence is next resized.
const void* GetPointer(const DataList& list);

// "[a, b, c]": the elements' texts; neither tag nor len.
std::string toString(const DataList& list);

// >>elements

template <class T>
T getValue(const DataList& list, int64_t i);
template <class T>
void setValue(DataList& list, int64_t i, const T& value);

// Element j of b overwrites element i of a; no length changes.
void AppendFrom(DataList& a, int64_t i, const DataList& b, int64_t j);

// >>implementation

namespace detail {
[[noreturn]] void RaiseDataListField(DataType requested, DataType tag);
void CheckDataListIndex(int64_t i, size_t length);

template <class T>
std::vector<T>& sequenceOf(const DataList& list) {
  auto* seq = std::get_if<std::vector<T>>(list.values.get());
  if (list.theType != GetDataType<T>() || seq == nullptr) [[unlikely]]
    RaiseDataListField(GetDataType<T>(), list.theType);
  return *seq;
}
}  // namespace detail

template <class T>
DataList InitDataList(std::span<const T> values) {
  DataList list = InitDataList(GetDataType<T>(), 0);
  setValues(list, values);
  return list;
}

template <class T>
void setValues(DataList& list, std::span<const T> values) {
  SetLen(list, static_cast<int64_t>(values.size()));
  detail::sequenceOf<T>(list).assign(values.begin(), values.end());
}

template <class T>
std::vector<T>& getValues(const DataList& list) {
  return detail::sequenceOf<T>(list);
}

template <class T>
T getValue(const DataList& list, int64_t i) {
  const std::vector<T>& seq = detail::sequenceOf<T>(list);
  detail::CheckDataListIndex(i, seq.size());
  return seq[static_cast<size_t>(i)];
}

template <class T>
void setValue(DataList& list, int64_t i, const T& value) {
  Assert(i < list.len, {"dynamic_arrays", 258, 3}, "i < value.len");
  std::vector<T>& seq = detail::sequenceOf<T>(list);
  detail::CheckDataListIndex(i, seq.size());
  seq[static_cast<size_t>(i)] = value;
}

}  // namespace vondrel
