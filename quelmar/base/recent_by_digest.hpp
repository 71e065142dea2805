#pragma once

// A few values the process computed lately from a run of bytes, found again
// by the SHA-256 and length of those bytes: a file opened again (a commit's
// output read back, a saved file reopened) holds the same small stream its
// value comes from, and the value need not be computed again. Unlike
// `RecentByBytes` no copy of the bytes is kept: a schema stream's copy was
// the largest thing a small project's open held for no use of its own. Two
// runs of bytes with one digest and one length are not expected to exist.
// Thread-safe; the oldest entry goes when a new one comes and the cache is
// full (`RecentValues`).

#include <array>
#include <cstdint>
#include <span>

#include "quelmar/base/recent_values.hpp"

namespace quelmar {

struct BytesDigest {
  std::array<std::uint8_t, 32> sha256{};
  std::uint64_t size = 0;
  bool operator==(const BytesDigest&) const = default;
};

BytesDigest digest_of_bytes(std::span<const std::uint8_t> bytes);

template <class V>
using RecentByDigest = RecentValues<BytesDigest, V>;

}  // namespace quelmar
