#include "quelmar/container/crc32.hpp"

#include <cstddef>

namespace quelmar {

const std::array<std::uint32_t, 256>& crc32_table() {
  // A function-local static is initialised exactly once, and concurrent first
  // callers wait for it: readers never see a half-filled table.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t r = i;
      for (int bit = 0; bit < 8; ++bit) r = (r & 1u) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
      t[i] = r;
    }
    return t;
  }();
  return table;
}

std::uint32_t crc32_update(std::uint32_t checksum, std::span<const std::uint8_t> bytes) {
  const auto& table = crc32_table();
  std::uint32_t reg = ~checksum;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  // Two bytes a step: the same register updates, half the loop overhead.
  for (; n >= 2; n -= 2, p += 2) {
    reg = table[(reg ^ p[0]) & 0xFFu] ^ (reg >> 8);
    reg = table[(reg ^ p[1]) & 0xFFu] ^ (reg >> 8);
  }
  if (n != 0) reg = table[(reg ^ p[0]) & 0xFFu] ^ (reg >> 8);
  return ~reg;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) { return crc32_update(0, bytes); }

}  // namespace quelmar
