#include "quelmar/base/recent_by_bytes.hpp"

#include <array>

namespace quelmar {
namespace {

// The keys handed out lately, held weakly: a key lives as long as a cache
// keeps it, and is found here while one does.
constexpr std::size_t kKnownKeys = 16;

struct KnownKeys {
  std::mutex mutex;
  std::array<std::weak_ptr<const std::vector<std::uint8_t>>, kKnownKeys> keys;
  std::size_t next = 0;  // the slot the next new key takes
};

KnownKeys& known_keys() {
  static KnownKeys known;
  return known;
}

}  // namespace

SharedKeyBytes shared_key_bytes(std::span<const std::uint8_t> bytes) {
  KnownKeys& known = known_keys();
  {
    const std::lock_guard lock(known.mutex);
    for (const auto& weak : known.keys)
      if (auto key = weak.lock();
          key && std::equal(key->begin(), key->end(), bytes.begin(), bytes.end()))
        return key;
  }
  // Copied outside the lock (see `RecentByBytes::remember`).
  auto key = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  const std::lock_guard lock(known.mutex);
  known.keys[known.next] = key;
  known.next = (known.next + 1) % kKnownKeys;
  return key;
}

}  // namespace quelmar
