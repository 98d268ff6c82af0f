// The small name-keyed tables of the scene model (material attribute types and values, mesh vertex
// and instance data, scene shader globals) and the one change-list pattern they share.
//
// A table keeps its entries in insertion order, so messages and listings come out the same on every
// run. The tables hold a handful of entries, so a linear search beats hashing here.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.hpp"

namespace vondrel {

template <class V>
class NamedTable {
 public:
  using Entry = std::pair<std::string, V>;
  using iterator = typename std::vector<Entry>::iterator;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  NamedTable() = default;
  // A later entry of a name replaces an earlier one.
  NamedTable(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) set(e.first, e.second);
  }

  bool contains(std::string_view name) const { return find(name) != nullptr; }

  V* find(std::string_view name) {
    for (auto& e : entries_)
      if (e.first == name) return &e.second;
    return nullptr;
  }
  const V* find(std::string_view name) const {
    for (const auto& e : entries_)
      if (e.first == name) return &e.second;
    return nullptr;
  }

  // Raises "KeyError" ("key not found: <name>") for a missing name.
  V& at(std::string_view name) {
    if (V* v = find(name)) return *v;
    RaiseKeyError(name);
  }
  const V& at(std::string_view name) const {
    if (const V* v = find(name)) return *v;
    RaiseKeyError(name);
  }

  // Replaces the value of an existing name in its place, or appends a new entry.
  V& set(std::string name, V value) {
    if (V* v = find(name)) {
      *v = std::move(value);
      return *v;
    }
    entries_.emplace_back(std::move(name), std::move(value));
    return entries_.back().second;
  }

  bool erase(std::string_view name) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == name; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
  }

  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
  }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  // Same names with equal values; the order plays no part.
  friend bool operator==(const NamedTable& a, const NamedTable& b) {
    if (a.size() != b.size()) return false;
    for (const auto& e : a.entries_) {
      const V* other = b.find(e.first);
      if (other == nullptr || !(*other == e.second)) return false;
    }
    return true;
  }

 private:
  std::vector<Entry> entries_;
};

// The change-list pattern of every uploadable store: a name is recorded once, in the order of its
// first change since the last upload.
inline void MarkChanged(std::vector<std::string>& changed, std::string_view name) {
  if (std::find(changed.begin(), changed.end(), name) == changed.end()) changed.emplace_back(name);
}

}  // namespace vondrel
