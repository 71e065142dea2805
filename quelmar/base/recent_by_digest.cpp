#include "quelmar/base/recent_by_digest.hpp"

#include <cstdlib>

#include <openssl/evp.h>

namespace quelmar {

BytesDigest digest_of_bytes(std::span<const std::uint8_t> bytes) {
  BytesDigest out;
  out.size = bytes.size();
  unsigned length = 0;
  // The digest is all that tells kept values apart: a library that cannot
  // make one must not let a cache hand out a value for other bytes.
  if (EVP_Digest(bytes.data(), bytes.size(), out.sha256.data(), &length, EVP_sha256(), nullptr) !=
          1 ||
      length != out.sha256.size())
    std::abort();
  return out;
}

}  // namespace quelmar
