#pragma once

// A few values the process computed lately, found again by a key: the rule
// the recent-value caches share. Thread-safe; the oldest entry goes when a
// new one comes and the cache is full, and a key already kept keeps its
// first value. What the key is, and how a lookup matches it, is the
// caller's: `RecentByDigest` keys by a digest of the bytes a value comes
// from, `RecentByBytes` by a shared copy of those bytes.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace quelmar {

template <class Key, class V>
class RecentValues {
 public:
  explicit RecentValues(std::size_t capacity) : capacity_(capacity) {}

  std::size_t capacity() const { return capacity_; }

  // The value of the first kept key that `matches`.
  template <class Matches>
  std::optional<V> find_if(const Matches& matches) const {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : entries_)
      if (matches(key)) return value;
    return std::nullopt;
  }

  // Keeps `value` under `key` unless a kept key `matches` already.
  template <class Matches>
  void remember_unless(const Matches& matches, Key key, V value) {
    if (capacity_ == 0) return;
    // The key and value come in built, and the evicted entry (like a pair
    // not kept) is destroyed outside the lock: a value can be large (a
    // class table is tens of thousands of allocations), and files read on
    // many threads at once each remember one, so work done under the lock
    // would make them take turns.
    std::optional<std::pair<Key, V>> evicted;
    {
      std::lock_guard lock(mutex_);
      for (const auto& known : entries_)
        if (matches(known.first)) return;
      if (entries_.size() == capacity_) {
        evicted.emplace(std::move(entries_.front()));
        entries_.pop_front();
      }
      entries_.emplace_back(std::move(key), std::move(value));
    }
  }

  // The same for a key compared whole.
  std::optional<V> find(const Key& key) const {
    return find_if([&key](const Key& kept) { return kept == key; });
  }
  void remember(const Key& key, V value) {
    remember_unless([&key](const Key& kept) { return kept == key; }, key, std::move(value));
  }

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<std::pair<Key, V>> entries_;
};

}  // namespace quelmar
