#pragma once

// A few values the process computed lately from a run of bytes, found again
// by those bytes: a file opened again (a commit's output read back, a saved
// file reopened, one project opened by several readers) holds the same
// small stream its value comes from, and the value need not be computed
// again. The bytes themselves are the key and are compared whole, never a
// digest of them, so a value is only ever handed out for the very bytes it
// was computed from. Thread-safe; the oldest entry goes when a new one
// comes and the cache is full.
//
// Caches keyed by the same bytes share one copy of them: a small project's
// bytes are the key of both its record locations and its groups' reading.
// A cache whose key need not be kept whole is a `RecentByDigest`.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quelmar {

using SharedKeyBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A buffer holding exactly `bytes`: the one another cache already keeps for
// the same bytes, else a new copy.
SharedKeyBytes shared_key_bytes(std::span<const std::uint8_t> bytes);

template <class V>
class RecentByBytes {
 public:
  // `max_key_bytes` keeps a cache from holding large streams alive: longer
  // keys are neither looked up nor kept.
  RecentByBytes(std::size_t capacity, std::size_t max_key_bytes)
      : capacity_(capacity), max_key_bytes_(max_key_bytes) {}

  std::optional<V> find(std::span<const std::uint8_t> key) const {
    if (key.size() > max_key_bytes_) return std::nullopt;
    std::lock_guard lock(mutex_);
    for (const auto& [bytes, value] : entries_)
      if (std::equal(bytes->begin(), bytes->end(), key.begin(), key.end())) return value;
    return std::nullopt;
  }

  void remember(std::span<const std::uint8_t> key, V value) {
    if (key.size() > max_key_bytes_ || capacity_ == 0) return;
    // The key is copied and the evicted entry destroyed outside the lock: a
    // value can be large (a class table is tens of thousands of
    // allocations), and files read on many threads at once each remember
    // one, so work done under the lock would make them take turns.
    std::pair<SharedKeyBytes, V> entry(shared_key_bytes(key), std::move(value));
    std::optional<std::pair<SharedKeyBytes, V>> evicted;
    {
      std::lock_guard lock(mutex_);
      for (const auto& known : entries_)
        if (std::equal(known.first->begin(), known.first->end(), key.begin(), key.end())) return;
      if (entries_.size() == capacity_) {
        evicted.emplace(std::move(entries_.front()));
        entries_.pop_front();
      }
      entries_.push_back(std::move(entry));
    }
  }

 private:
  const std::size_t capacity_;
  const std::size_t max_key_bytes_;
  mutable std::mutex mutex_;
  std::deque<std::pair<SharedKeyBytes, V>> entries_;
};

}  // namespace quelmar
