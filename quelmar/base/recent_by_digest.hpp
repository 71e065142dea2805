#pragma once

// A few values the process computed lately from a run of bytes, found again
// by the SHA-256 and length of those bytes: a file opened again (a commit's
// output read back, a saved file reopened) holds the same small stream its
// value comes from, and the value need not be computed again. Unlike
// `RecentByBytes` no copy of the bytes is kept: a schema stream's copy was
// the largest thing a small project's open held for no use of its own. Two
// runs of bytes with one digest and one length are not expected to exist.
// Thread-safe; the oldest entry goes when a new one comes and the cache is
// full.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

namespace quelmar {

struct BytesDigest {
  std::array<std::uint8_t, 32> sha256{};
  std::uint64_t size = 0;
  bool operator==(const BytesDigest&) const = default;
};

BytesDigest digest_of_bytes(std::span<const std::uint8_t> bytes);

template <class V>
class RecentByDigest {
 public:
  explicit RecentByDigest(std::size_t capacity) : capacity_(capacity) {}

  std::optional<V> find(const BytesDigest& key) const {
    std::lock_guard lock(mutex_);
    for (const auto& [digest, value] : entries_)
      if (digest == key) return value;
    return std::nullopt;
  }

  void remember(const BytesDigest& key, V value) {
    if (capacity_ == 0) return;
    // The evicted entry is destroyed outside the lock: a value can be large
    // (a class table is tens of thousands of allocations), and files read on
    // many threads at once each remember one.
    std::optional<std::pair<BytesDigest, V>> evicted;
    {
      std::lock_guard lock(mutex_);
      for (const auto& known : entries_)
        if (known.first == key) return;
      if (entries_.size() == capacity_) {
        evicted.emplace(std::move(entries_.front()));
        entries_.pop_front();
      }
      entries_.emplace_back(key, std::move(value));
    }
  }

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<std::pair<BytesDigest, V>> entries_;
};

}  // namespace quelmar
