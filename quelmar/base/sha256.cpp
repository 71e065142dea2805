#include "quelmar/base/sha256.hpp"

#include <algorithm>
#include <cstdlib>

#include <openssl/evp.h>

namespace quelmar {

Sha256Digest sha256_of(std::span<const std::uint8_t> bytes) {
  Sha256Digest digest{};
  unsigned length = 0;
  // A digest that cannot be made would key different bytes alike: only a
  // broken library fails here, and nothing keyed by it may go on.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size())
    std::abort();
  return digest;
}

DigestKey digest_key(std::span<const std::uint8_t> bytes) {
  DigestKey key{};
  const Sha256Digest digest = sha256_of(bytes);
  std::copy(digest.begin(), digest.end(), key.begin());
  const std::uint64_t length = bytes.size();
  for (std::size_t k = 0; k < 8; ++k)
    key[digest.size() + k] = static_cast<std::uint8_t>(length >> (8 * k));
  return key;
}

}  // namespace quelmar
