/*
 * Walks candidate wall ends in a fixed list order and returns the first that touches a query point
 * in plan. The position lives in WallEndSearch, so a caller that passes the same search again
 * resumes after the last hit. The cell lookup builds a fresh search for each hash cell it finds
 * and passes that cell's ends as the last list, so a bad reference there stops the program instead
 * of being skipped.
 */
#include "src/app/lookups/wall_end_search.hpp"

#include <cmath>
#include <functional>
#include <limits>

#include "quelmar/base/check.hpp"

namespace dorvek {
namespace {

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  // The builtin reports overflow instead of wrapping. Two addends overflow only when they share a
  // sign, so the sign of b alone picks the limit: the maximum plus 1 stays at the maximum.
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max()
               : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

WallEndSearch::WallEndSearch(std::span<const WallEndRef> first,
                             std::optional<std::vector<WallEndRef>> owned,
                             std::span<const WallEndRef> last)
    : first_(first), owned_(std::move(owned)), last_(last) {}

std::optional<WallEndRef> WallEndSearch::next(bool& from_last) {
  from_last = false;
  // Each stage falls through to the next within the same call, so an empty list yields no false
  // end and nullopt means that all three are used up.
  if (stage_ == 0) {
    if (at_ < first_.size()) return first_[at_++];
    stage_ = 1;
    at_ = 0;
    // The owned list leaves the search when the walk reaches it.
    if (owned_) {
      taken_ = std::move(*owned_);
      owned_.reset();
    }
  }
  if (stage_ == 1) {
    if (at_ < taken_.size()) return taken_[at_++];
    stage_ = 2;
    at_ = 0;
  }
  if (at_ < last_.size()) {
    from_last = true;
    return last_[at_++];
  }
  return std::nullopt;
}

std::optional<WallEndRef> find_wall_end_near(WallEndSearch& search, const WallEndQuery& query,
                                             std::span<const WallEnds> walls) {
  bool from_last = false;
  while (const auto candidate = search.next(from_last)) {
    // Both indexes are tested before walls and points are indexed with them below.
    const bool names_an_end = candidate->wall_index < walls.size() && candidate->end_index <= 1;
    if (from_last) {
      QUELMAR_CHECK(names_an_end, "wall end hash names no wall end");
    } else if (!names_an_end) {
      continue;
    }
    if (candidate->wall_index == query.wall_index) continue;
    const auto& point = walls[candidate->wall_index].points[candidate->end_index];
    if (std::hypot(point[0] - query.x, point[1] - query.y) <= kWallEndTouchFeet) return candidate;
  }
  return std::nullopt;
}

std::size_t WallEndCellHash::operator()(const WallEndCell& cell) const {
  const std::size_t a = std::hash<std::int64_t>{}(cell.first);
  const std::size_t b = std::hash<std::int64_t>{}(cell.second);
  // A plain xor would give 0 for every cell whose two coordinates are equal; the shifts and the
  // added constant break that symmetry.
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

std::optional<WallEndRef> find_wall_end_in_cells(WallEndCell query_cell, std::int64_t row_offset,
                                                 std::int64_t column_from, std::int64_t column_to,
                                                 const WallEndHash& hash, const WallEndQuery& query,
                                                 std::span<const WallEnds> walls) {
  // The loop tests its end only after a pass, so an empty range has to leave here.
  if (column_from > column_to) return std::nullopt;
  const std::int64_t row = saturating_add(query_cell.first, row_offset);
  for (std::int64_t column = column_from;; ++column) {
    const WallEndCell cell{row, saturating_add(query_cell.second, column)};
    if (const auto it = hash.find(cell); it != hash.end()) {
      WallEndSearch search({}, std::nullopt, it->second);
      if (auto hit = find_wall_end_near(search, query, walls)) return hit;
    }
    if (column == column_to) break;  // an end at the 64-bit limit must not wrap
  }
  return std::nullopt;
}

}  // namespace dorvek
