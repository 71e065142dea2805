/*
 * Makes a cache key from the bytes' SHA-256 together with their length.
 */
#include "quelmar/base/recent_by_digest.hpp"

#include "quelmar/base/sha256.hpp"

namespace quelmar {

BytesDigest digest_of_bytes(std::span<const std::uint8_t> bytes) {
  return BytesDigest{sha256_of(bytes), bytes.size()};
}

}  // namespace quelmar
