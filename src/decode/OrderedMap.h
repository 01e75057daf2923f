// A map that iterates in the order keys were first inserted; writing an
// existing key replaces its value in place.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gh {

template <class K, class V>
class OrderedMap {
 public:
  using Entry = std::pair<K, V>;

  // Adds the entry unless the key is present; returns whether it was added.
  bool insert(const K& key, V value) {
    if (index_.count(key)) return false;
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, std::move(value));
    return true;
  }

  // Sets the key's value, keeping the key's original place.
  V& set(const K& key, V value) {
    auto it = index_.find(key);
    if (it != index_.end()) return entries_[it->second].second = std::move(value);
    index_.emplace(key, entries_.size());
    return entries_.emplace_back(key, std::move(value)).second;
  }

  V* find(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  const V* find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool contains(const K& key) const { return index_.count(key) != 0; }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Entry& at(size_t position) const { return entries_.at(position); }

  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<K, size_t> index_;
};

}  // namespace gh
