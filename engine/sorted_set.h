// A set kept as a sorted vector: what the engine remembers per run (the folders it wrote to,
// the files it gave a backup name) is a handful of entries, looked up once per file. A
// vector of them is smaller code than a node-based tree and keeps the same order.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

namespace kavrel {

template <typename T>
class SortedSet {
 public:
  using const_iterator = typename std::vector<T>::const_iterator;

  // Whether an entry equal to `key` is there; `key` may be of any type T compares with.
  template <typename Key>
  bool Contains(const Key& key) const {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), key, std::less<>{});
    return at != entries_.end() && !std::less<>{}(key, *at);
  }

  // Adds an entry unless an equal one is there already.
  template <typename Key>
  void Insert(const Key& key) {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), key, std::less<>{});
    if (at == entries_.end() || std::less<>{}(key, *at)) entries_.insert(at, T(key));
  }

  void Clear() { entries_.clear(); }
  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  std::vector<T> entries_;
};

}  // namespace kavrel
