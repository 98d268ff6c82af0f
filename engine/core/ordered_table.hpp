// An insertion-ordered table from text keys to values: iteration follows the order in which keys were
// first added. Used where the order of a table shows (ini sections and keys).
//
// Keys are found through a sorted index, not a hash: the ini tables are keyed by text from files, and
// a fixed hash lets such a text put every key in one bucket (each insertion then walks all the keys
// before it). A lookup costs O(log n) comparisons whatever the keys, each comparison at most the
// shorter key's length. It has no removal: the tables that need order only grow.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.hpp"

namespace vondrel {

template <class V>
class OrderedTable {
 public:
  using Entry = std::pair<std::string, V>;
  using iterator = typename std::vector<Entry>::iterator;  // WARNING: never change a key through it
  using const_iterator = typename std::vector<Entry>::const_iterator;

  size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  bool contains(std::string_view key) const { return index_.find(key) != index_.end(); }

  // Null when the key is absent.
  const V* find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  V* find(std::string_view key) { return const_cast<V*>(std::as_const(*this).find(key)); }

  // "KeyError" with "key not found: " and the key when it is absent.
  const V& at(std::string_view key) const {
    const V* value = find(key);
    if (value == nullptr) RaiseKeyError(key);
    return *value;
  }
  V& at(std::string_view key) { return const_cast<V&>(std::as_const(*this).at(key)); }

  // The value under key; an absent key is appended with a default value.
  V& operator[](std::string_view key) {
    if (V* value = find(key)) return *value;
    return append(key, V{});
  }

  // A new key goes to the end; an existing key keeps its place and takes the new value.
  V& insertOrAssign(std::string_view key, V value) {
    if (V* old = find(key)) return *old = std::move(value);
    return append(key, std::move(value));
  }

  const Entry& entryAt(size_t i) const { return entries_.at(i); }

  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

  void clear() noexcept {
    entries_.clear();
    index_.clear();
  }

  friend bool operator==(const OrderedTable& a, const OrderedTable& b) { return a.entries_ == b.entries_; }

 private:
  V& append(std::string_view key, V value) {
    entries_.emplace_back(std::string(key), std::move(value));
    try {
      index_.emplace(std::string(key), entries_.size() - 1);
    } catch (...) {
      entries_.pop_back();
      throw;
    }
    return entries_.back().second;
  }

  std::vector<Entry> entries_;
  std::map<std::string, size_t, std::less<>> index_;  // transparent: a lookup by a view builds no string
};

}  // namespace vondrel
