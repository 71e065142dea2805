#include "src/gpu/distinct_plan_lines.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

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

std::uint64_t hash_of(const LineKey& k) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  for (const std::uint32_t w : k) h = (h ^ w) * 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 29);
}

constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

}  // namespace

std::vector<std::uint32_t> distinct_plan_line_positions(std::span<const LineIn> lines) {
  // Positions fit the table's slots; a plan of four billion lines would not
  // fit in memory before it.
  if (lines.size() >= kEmpty) std::abort();
  // The lines seen are kept as their positions in an open table of at least
  // twice as many slots, each key made again from the line it names: a set
  // of keys took a node of some 50 bytes a line, more than the lines, on a
  // plan of millions of them.
  const std::size_t slots = std::bit_ceil(std::max<std::size_t>(16, lines.size() * 2));
  const std::size_t mask = slots - 1;
  std::vector<std::uint32_t> table(slots, kEmpty);
  std::vector<std::uint32_t> kept;
  kept.reserve(lines.size());
  for (std::uint32_t i = 0; i < lines.size(); ++i) {
    const LineKey key = key_of(lines[i]);
    for (std::size_t at = hash_of(key) & mask;; at = (at + 1) & mask) {
      if (table[at] == kEmpty) {
        table[at] = i;
        kept.push_back(i);
        break;
      }
      if (key_of(lines[table[at]]) == key) break;  // repeats an earlier line
    }
  }
  kept.shrink_to_fit();
  return kept;
}

std::vector<LineIn> distinct_plan_lines(std::span<const LineIn> lines) {
  const std::vector<std::uint32_t> kept = distinct_plan_line_positions(lines);
  std::vector<LineIn> out;
  out.reserve(kept.size());
  for (const std::uint32_t i : kept) out.push_back(lines[i]);
  return out;
}

}  // namespace dorvek
