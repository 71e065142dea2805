#pragma once

// SHA-256 through libcrypto, the one way this code takes a digest.
//
// The process uses libcrypto for digests, base64 and random bytes only, and
// a digest reads neither libcrypto's error texts nor its configuration file.
// Its first use is made without them: loaded, they were some 65 KB of heap
// for the life of the process, taken in the middle of the first open (a
// tenth of a small project's peak heap there).

#include <array>
#include <cstdint>
#include <span>

struct evp_md_ctx_st;

namespace quelmar {

using Sha256Digest = std::array<std::uint8_t, 32>;

// A digest taken a piece at a time. A library that cannot make one aborts:
// digests tell kept values apart, and none may be handed out for bytes it
// did not see.
class Sha256Hash {
 public:
  Sha256Hash();
  ~Sha256Hash();
  Sha256Hash(const Sha256Hash&) = delete;
  Sha256Hash& operator=(const Sha256Hash&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything given so far; the hash starts again after it.
  Sha256Digest finish();

 private:
  evp_md_ctx_st* context_;
};

Sha256Digest sha256_of(std::span<const std::uint8_t> bytes);

}  // namespace quelmar
