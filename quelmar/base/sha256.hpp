#pragma once

// SHA-256 of bytes in memory: a key that stands for the bytes themselves
// where keeping a copy of them to compare with would cost more than they
// are worth (two different inputs with one digest are not known to exist).

#include <array>
#include <cstdint>
#include <span>

namespace quelmar {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256_of(std::span<const std::uint8_t> bytes);

// A cache's key for bytes it would otherwise keep a copy of to compare
// with: their SHA-256, then their length (little-endian).
using DigestKey = std::array<std::uint8_t, 40>;
DigestKey digest_key(std::span<const std::uint8_t> bytes);

}  // namespace quelmar
