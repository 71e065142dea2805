#include "src/plan_view/plan_segment_key.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

namespace dorvek {
namespace {

// Lists up to this long are searched key by key instead of through a hash
// set.
constexpr std::size_t kComparedInPlace = 48;

}  // namespace

std::int64_t thousandths_of_foot(double mm) {
  const double v = std::round(mm / 304.8 * 1000.0);
  if (std::isnan(v)) return 0;
  // 2^63 is exact as a double; anything at or past it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (v >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (v < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

SegmentKey segment_key(const PlanSegment& s) {
  std::array<std::int64_t, 2> a{thousandths_of_foot(s.a[0]), thousandths_of_foot(s.a[1])};
  std::array<std::int64_t, 2> b{thousandths_of_foot(s.b[0]), thousandths_of_foot(s.b[1])};
  if (b < a) std::swap(a, b);
  return {a[0], a[1], b[0], b[1]};
}

std::size_t SegmentKeyHash::operator()(const SegmentKey& k) const {
  std::uint64_t h = 0x9e3779b97f4a7c15ull;
  for (const std::int64_t v : k) {
    h ^= static_cast<std::uint64_t>(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  }
  return static_cast<std::size_t>(h);
}

void drop_repeated_lines(std::vector<PlanSegment>& lines) {
  if (lines.size() < 2) return;
  // One element's lines are a few dozen, and the plan of a large project
  // drops the repeats of hundreds of thousands of such lists: a hash table
  // per list cost more in its buckets than the comparisons it saved.
  if (lines.size() <= kComparedInPlace) {
    std::array<SegmentKey, kComparedInPlace> kept_keys;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const SegmentKey key = segment_key(lines[k]);
      if (std::find(kept_keys.begin(), kept_keys.begin() + kept, key) != kept_keys.begin() + kept)
        continue;
      kept_keys[kept] = key;
      lines[kept++] = lines[k];
    }
    lines.resize(kept);
    return;
  }
  std::unordered_set<SegmentKey, SegmentKeyHash> seen;
  seen.reserve(lines.size());
  std::size_t kept = 0;
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (seen.insert(segment_key(lines[k])).second) lines[kept++] = lines[k];
  lines.resize(kept);
}

}  // namespace dorvek
