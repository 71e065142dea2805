#include "src/gpu/distinct_plan_lines.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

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
  // Positions fit the tables' slots; a plan of four billion lines would not
  // fit in memory before it.
  if (lines.size() >= kEmpty) std::abort();
  const auto n = static_cast<std::uint32_t>(lines.size());
  // The lines go to buckets by their hash's top bits, each bucket in the
  // order of the lines, and each bucket finds its repeats in a table of its
  // own: a line and its repeats share a bucket, and an earlier line is met
  // first there as in the whole list. One table over a plan of millions of
  // lines missed the cache at nearly every line; a bucket's table stays
  // in it, and the buckets are looked through on the pool.
  const int bucket_bits = n < (1u << 16) ? 0 : std::min(10, static_cast<int>(std::bit_width(n >> 14)));
  const std::size_t buckets = std::size_t{1} << bucket_bits;
  std::vector<std::uint64_t> hashes(n);
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, n, 1u << 14), [&](const auto& range) {
    for (std::uint32_t i = range.begin(); i != range.end(); ++i)
      hashes[i] = hash_of(key_of(lines[i]));
  });
  const auto bucket_of = [&](std::uint32_t i) {
    return bucket_bits == 0 ? std::size_t{0}
                            : static_cast<std::size_t>(hashes[i] >> (64 - bucket_bits));
  };
  // Counting sort of the positions by bucket, stable.
  std::vector<std::uint32_t> starts(buckets + 1, 0);
  for (std::uint32_t i = 0; i < n; ++i) ++starts[bucket_of(i) + 1];
  for (std::size_t b = 0; b < buckets; ++b) starts[b + 1] += starts[b];
  std::vector<std::uint32_t> by_bucket(n);
  {
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    for (std::uint32_t i = 0; i < n; ++i) by_bucket[next[bucket_of(i)]++] = i;
  }
  // The lines seen are kept as their positions in an open table of at least
  // twice as many slots, beside their hash's top half, each key made again
  // from the line it names only where those agree: a set of keys took a
  // node of some 50 bytes a line, more than the lines, on a plan of
  // millions of them.
  constexpr std::uint64_t kFree = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint8_t> repeats(n, 0);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, buckets, 1), [&](const auto& range) {
    std::vector<std::uint64_t> table;
    for (std::size_t b = range.begin(); b != range.end(); ++b) {
      const std::span<const std::uint32_t> members(by_bucket.data() + starts[b],
                                                   starts[b + 1] - starts[b]);
      const std::size_t slots = std::bit_ceil(std::max<std::size_t>(16, members.size() * 2));
      const std::size_t mask = slots - 1;
      table.assign(slots, kFree);
      for (const std::uint32_t i : members) {
        const std::uint64_t hash = hashes[i];
        const std::uint64_t tag = hash >> 32 << 32;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
          const std::uint64_t entry = table[at];
          if (entry == kFree) {
            table[at] = tag | i;
            break;
          }
          if ((entry >> 32 << 32) == tag &&
              key_of(lines[static_cast<std::uint32_t>(entry)]) == key_of(lines[i])) {
            repeats[i] = 1;  // repeats an earlier line
            break;
          }
        }
      }
    }
  });
  std::vector<std::uint32_t> kept;
  kept.reserve(n - static_cast<std::uint32_t>(std::count(repeats.begin(), repeats.end(), 1)));
  for (std::uint32_t i = 0; i < n; ++i)
    if (!repeats[i]) kept.push_back(i);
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
