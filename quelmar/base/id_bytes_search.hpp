#pragma once

// Finding the stored bytes of an element id (four or eight little-endian
// bytes) in inflated records. Guards that must prove no record names an
// element search every byte of a partition, so the search looks first for
// one byte of the id that ordinary data rarely holds (the second lowest:
// ids are spread over it, while small integers and zero padding leave it 0
// or FF), with memchr, and compares the whole id only there. A general
// memmem keys on the id's high bytes, which small integers share everywhere.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace quelmar {

inline constexpr std::size_t kIdBytesNotFound = static_cast<std::size_t>(-1);

// The first offset at or after `from` where `pattern` (at least two bytes)
// stands in `bytes`, or kIdBytesNotFound.
inline std::size_t find_id_bytes(std::span<const std::uint8_t> bytes,
                                 std::span<const std::uint8_t> pattern, std::size_t from = 0) {
  if (pattern.size() < 2 || bytes.size() < pattern.size() || from > bytes.size() - pattern.size())
    return kIdBytesNotFound;
  const std::size_t anchor = pattern[1] == 0x00 || pattern[1] == 0xFF ? 0 : 1;
  const std::uint8_t* at = bytes.data() + from + anchor;
  const std::uint8_t* const last = bytes.data() + (bytes.size() - pattern.size()) + anchor;
  while (at <= last) {
    const auto* hit = static_cast<const std::uint8_t*>(
        std::memchr(at, pattern[anchor], static_cast<std::size_t>(last - at) + 1));
    if (!hit) return kIdBytesNotFound;
    if (std::memcmp(hit - anchor, pattern.data(), pattern.size()) == 0)
      return static_cast<std::size_t>(hit - anchor - bytes.data());
    at = hit + 1;
  }
  return kIdBytesNotFound;
}

}  // namespace quelmar
