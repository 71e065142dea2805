#include "src/gpu/distinct_plan_lines.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace dorvek {
namespace {

// A line's bytes with its ends in a fixed order, so a line and its reverse
// compare equal; compared by bits, so -0 and 0 or two NaNs stay apart.
using LineKey = std::array<std::uint32_t, 7>;

LineKey key_of(const LineIn& l) {
  LineKey k;
  std::memcpy(k.data(), &l, sizeof(LineIn));
  if (std::make_pair(k[2], k[3]) < std::make_pair(k[0], k[1])) {
    std::swap(k[0], k[2]);
    std::swap(k[1], k[3]);
  }
  return k;
}

struct LineKeyHash {
  std::size_t operator()(const LineKey& k) const {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (const std::uint32_t w : k) h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

}  // namespace

std::vector<LineIn> distinct_plan_lines(std::span<const LineIn> lines) {
  std::unordered_set<LineKey, LineKeyHash> seen;
  seen.reserve(lines.size());
  std::vector<LineIn> out;
  out.reserve(lines.size());
  for (const LineIn& l : lines)
    if (seen.insert(key_of(l)).second) out.push_back(l);
  return out;
}

}  // namespace dorvek
