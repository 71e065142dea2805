/*
 * Takes SHA-256 digests through libcrypto's EVP calls, piece by piece in a context the hash owns,
 * or whole in a single call. Both ways start libcrypto first, and a failed call aborts.
 */
#include "quelmar/base/sha256.hpp"

#include <cstdlib>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace quelmar {
namespace {

// Idempotent, and a few atomic reads once libcrypto is started; whichever
// call starts it first decides what it loads.
void start_libcrypto() {
  if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_LOAD_CONFIG,
                          nullptr) != 1)
    std::abort();
}

}  // namespace

Sha256Hash::Sha256Hash() {
  start_libcrypto();
  context_ = EVP_MD_CTX_new();
  if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) std::abort();
}

Sha256Hash::~Sha256Hash() { EVP_MD_CTX_free(context_); }

void Sha256Hash::update(std::span<const std::uint8_t> bytes) {
  // An empty span may hold a null pointer, so it is skipped; it would add nothing to the digest.
  if (!bytes.empty() && EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) std::abort();
}

Sha256Digest Sha256Hash::finish() {
  Sha256Digest digest{};
  unsigned length = 0;
  // The length written must be the full 32 bytes; the context is then set up afresh, so the next
  // `update` begins a new digest.
  if (EVP_DigestFinal_ex(context_, digest.data(), &length) != 1 || length != digest.size() ||
      EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1)
    std::abort();
  return digest;
}

Sha256Digest sha256_of(std::span<const std::uint8_t> bytes) {
  start_libcrypto();
  Sha256Digest digest{};
  unsigned length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size())
    std::abort();
  return digest;
}

}  // namespace quelmar
