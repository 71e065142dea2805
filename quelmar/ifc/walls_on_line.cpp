#include "quelmar/ifc/walls_on_line.hpp"

#include <algorithm>
#include <cmath>

namespace quelmar {

namespace {

constexpr double kEndTolerance = 0.01;  // feet, along the line
constexpr double kMostSetback = 3.0;    // feet, across the line
constexpr double kParallelSine = 1e-4;

// A wall's end that stands on a line lies within this of the line's start:
// the end met first along the line lies within kEndTolerance of the start
// along it, and across it within kMostSetback, or within that and the
// drift across the line of a wall as long as the line, kParallelSine of
// its length. Half a foot more than that makes up for any rounding of
// coordinates within kFarFeet.
constexpr double kReachFeet = kMostSetback + 0.5;
constexpr double kReachPerFoot = 2 * kParallelSine;
// Farther out (or not finite) the distances above are not to be relied
// on: such a wall is tested for every line, such a line against every wall.
constexpr double kFarFeet = 1e9;
constexpr double kCellFeet = 4;
// A line whose reach spans more columns than this is tested against every
// wall (a line of kilometres, if any).
constexpr std::int64_t kMostColumns = 64;
// From this many lines on, the walls' ends are sorted: a sort takes some
// twenty steps for each of a wall's two ends, each line's test of every
// wall one test (two roots among its steps) for each wall. A project's
// stacked walls are as a rule few beside its walls.
constexpr std::size_t kSortedFromLines = 16;

bool near(const std::array<double, 3>& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::fabs(p[0]) <= kFarFeet &&
         std::fabs(p[1]) <= kFarFeet;
}

std::int64_t column_of(double x) { return static_cast<std::int64_t>(std::floor(x / kCellFeet)); }

template <class End>
bool before(const End& a, const End& b) {
  return a.column != b.column ? a.column < b.column : a.y < b.y;
}

}  // namespace

bool stands_on(const WallAxis& line, const WallAxis& wall) {
  const double dx = line[1][0] - line[0][0], dy = line[1][1] - line[0][1];
  const double length = std::hypot(dx, dy);
  if (!(length > 0.001)) return false;
  const double ux = dx / length, uy = dy / length;
  const auto along = [&](const std::array<double, 3>& p) {
    return (p[0] - line[0][0]) * ux + (p[1] - line[0][1]) * uy;
  };
  const auto across = [&](const std::array<double, 3>& p) {
    return -(p[0] - line[0][0]) * uy + (p[1] - line[0][1]) * ux;
  };
  const double a0 = along(wall[0]), a1 = along(wall[1]);
  const double c0 = across(wall[0]), c1 = across(wall[1]);
  const double wall_length = std::hypot(wall[1][0] - wall[0][0], wall[1][1] - wall[0][1]);
  if (!(wall_length > 0.001) || std::fabs(c1 - c0) > kParallelSine * wall_length) return false;
  if (!(std::fabs(c0) <= kMostSetback)) return false;
  const double lo = std::min(a0, a1), hi = std::max(a0, a1);
  return std::fabs(lo) <= kEndTolerance && std::fabs(hi - length) <= kEndTolerance;
}

WallsOnLine::WallsOnLine(std::span<const WallAxis> walls, std::size_t lines)
    : walls_(walls), sorted_(lines >= kSortedFromLines) {
  if (!sorted_) return;
  ends_.reserve(2 * walls.size());
  for (std::size_t i = 0; i < walls.size(); ++i) {
    const auto wall = static_cast<std::uint32_t>(i);
    if (!near(walls[i][0]) || !near(walls[i][1])) {
      far_.push_back(wall);
      continue;
    }
    for (const auto& end : walls[i]) ends_.push_back({column_of(end[0]), end[1], end[0], wall});
  }
  std::ranges::sort(ends_, before<End>);
}

std::vector<std::size_t> WallsOnLine::on(const WallAxis& line) const {
  std::vector<std::size_t> found;
  const auto test_every_wall = [&] {
    for (std::size_t i = 0; i < walls_.size(); ++i)
      if (stands_on(line, walls_[i])) found.push_back(i);
    return found;
  };
  if (!sorted_ || !near(line[0]) || !near(line[1])) return test_every_wall();
  const double length = std::hypot(line[1][0] - line[0][0], line[1][1] - line[0][1]);
  if (!(length > 0.001)) return found;  // no wall stands on it
  const double reach = kReachFeet + kReachPerFoot * length;
  const double x = line[0][0], y = line[0][1];
  const std::int64_t first = column_of(x - reach), last = column_of(x + reach);
  if (last - first >= kMostColumns) return test_every_wall();
  std::vector<std::uint32_t> near_start(far_);
  for (std::int64_t column = first; column <= last; ++column) {
    auto at = std::ranges::lower_bound(ends_, End{column, y - reach, 0, 0}, before<End>);
    for (; at != ends_.end() && at->column == column && at->y <= y + reach; ++at)
      if (std::fabs(at->x - x) <= reach) near_start.push_back(at->wall);
  }
  std::ranges::sort(near_start);
  const auto [last_unique, end] = std::ranges::unique(near_start);
  near_start.erase(last_unique, end);
  for (const std::uint32_t wall : near_start)
    if (stands_on(line, walls_[wall])) found.push_back(wall);
  return found;
}

}  // namespace quelmar
