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
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quelmar/base/recent_values.hpp"

namespace quelmar {

using SharedKeyBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A buffer holding exactly `bytes`: the one another cache already keeps for
// the same bytes, else a new copy.
SharedKeyBytes shared_key_bytes(std::span<const std::uint8_t> bytes);

// The byte-keyed layer over `RecentValues`: the cap on a key's length, the
// key kept as a shared copy and matched byte for byte.
template <class V>
class RecentByBytes {
 public:
  // `max_key_bytes` keeps a cache from holding large streams alive: longer
  // keys are neither looked up nor kept.
  RecentByBytes(std::size_t capacity, std::size_t max_key_bytes)
      : values_(capacity), max_key_bytes_(max_key_bytes) {}

  std::optional<V> find(std::span<const std::uint8_t> key) const {
    if (key.size() > max_key_bytes_) return std::nullopt;
    return values_.find_if(same_bytes(key));
  }

  void remember(std::span<const std::uint8_t> key, V value) {
    if (key.size() > max_key_bytes_ || values_.capacity() == 0) return;
    // The key is copied before the cache is locked (`RecentValues`).
    values_.remember_unless(same_bytes(key), shared_key_bytes(key), std::move(value));
  }

 private:
  static auto same_bytes(std::span<const std::uint8_t> key) {
    return [key](const SharedKeyBytes& kept) {
      return std::equal(kept->begin(), kept->end(), key.begin(), key.end());
    };
  }

  RecentValues<SharedKeyBytes, V> values_;
  const std::size_t max_key_bytes_;
};

}  // namespace quelmar
