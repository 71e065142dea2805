/*
 * Searches for the first run of bytes 13 10 13 10; input that is empty or shorter than four bytes
 * gives none.
 */
#include "src/app/home/bridge_reply.hpp"

#include <algorithm>
#include <array>

namespace dorvek {

std::optional<std::size_t> find_header_end(std::span<const std::uint8_t> bytes) {
  constexpr std::array<std::uint8_t, 4> kEnd = {13, 10, 13, 10};
  auto it = std::search(bytes.begin(), bytes.end(), kEnd.begin(), kEnd.end());
  if (it == bytes.end()) return std::nullopt;
  return static_cast<std::size_t>(it - bytes.begin());
}

}  // namespace dorvek
