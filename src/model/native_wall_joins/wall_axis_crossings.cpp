#include "src/model/native_wall_joins/wall_axis_crossings.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace dorvek {
namespace {

constexpr double kTolFt = 1e-5;
constexpr double kParallel = 1e-7;

double min_x(const StraightWallAxis& w) {
  const double m = std::min(w.start[0], w.end[0]);
  return std::isnan(m) ? w.start[0] : m;
}
double max_x(const StraightWallAxis& w) { return std::max(w.start[0], w.end[0]); }

// The walls' indexes by their smaller x, in IEEE total order so that a
// coordinate that is no number cannot break the sort.
std::vector<std::uint32_t> sweep_order(std::span<const StraightWallAxis> walls) {
  std::vector<std::uint32_t> order(walls.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return std::strong_order(min_x(walls[a]), min_x(walls[b])) < 0;
  });
  return order;
}

std::optional<std::uint8_t> end_at(double t, double length) {
  if (std::abs(t) <= kTolFt) return 0;
  if (std::abs(t - length) <= kTolFt) return 1;
  return std::nullopt;
}

// Where the axes of `a` and `b` meet, as the ends of each, or none.
std::optional<WallCrossing> meeting(const StraightWallAxis& a, const StraightWallAxis& b) {
  if (a.level != b.level || !(std::abs(a.start[2] - b.start[2]) <= kTolFt)) return std::nullopt;
  const double ax = a.end[0] - a.start[0], ay = a.end[1] - a.start[1];
  const double bx = b.end[0] - b.start[0], by = b.end[1] - b.start[1];
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (!(la > 0) || !(lb > 0)) return std::nullopt;
  const double dax = ax / la, day = ay / la, dbx = bx / lb, dby = by / lb;
  const double c = dax * dby - day * dbx;
  if (!(std::abs(c) >= kParallel)) return std::nullopt;
  const double fx = b.start[0] - a.start[0], fy = b.start[1] - a.start[1];
  const double ta = (fx * dby - fy * dbx) / c;
  const double tb = (fx * day - fy * dax) / c;
  if (!(ta >= -kTolFt && ta <= la + kTolFt && tb >= -kTolFt && tb <= lb + kTolFt))
    return std::nullopt;
  return WallCrossing{0, 0, end_at(ta, la), end_at(tb, lb)};
}

// Calls `visit(i, j, crossing)` for every meeting pair in sweep order until
// it answers true; returns whether it did.
template <typename Visit>
bool sweep(std::span<const StraightWallAxis> walls, Visit&& visit) {
  const std::vector<std::uint32_t> order = sweep_order(walls);
  for (std::size_t p = 0; p < order.size(); ++p) {
    const StraightWallAxis& a = walls[order[p]];
    const double reach = max_x(a) + kTolFt;
    for (std::size_t q = p + 1; q < order.size(); ++q) {
      const StraightWallAxis& b = walls[order[q]];
      // Later walls start further right still: none reaches this one.
      if (min_x(b) > reach) break;
      std::optional<WallCrossing> found = meeting(a, b);
      if (!found) continue;
      found->first = order[p];
      found->second = order[q];
      if (visit(*found)) return true;
    }
  }
  return false;
}

bool differs(const Point3d& a, const Point3d& b) {
  for (int k = 0; k < 3; ++k)
    if (!(std::abs(a[k] - b[k]) <= kTolFt)) return true;
  return false;
}

}  // namespace

void find_unjoined_wall_crossings(std::span<const StraightWallAxis> walls,
                                  const NativeWallJoins& joins, std::uint32_t& crossings,
                                  std::vector<WallCrossing>& out) {
  sweep(walls, [&](const WallCrossing& found) {
    ++crossings;
    // Revit records a join with each of the two walls; the first's is read.
    const auto joined = joins.find(walls[found.first].id);
    if (joined == joins.end() || !joined->second.contains(walls[found.second].id))
      out.push_back(found);
    return false;
  });
}

bool crossing_walls_changed(std::span<const StraightWallAxis> walls, const Model& model,
                            const std::map<ElementId, std::array<Point3d, 2>>& saved_axes) {
  const auto moved = [&](const StraightWallAxis& wall) {
    if (const auto saved = saved_axes.find(wall.id); saved != saved_axes.end())
      return differs(saved->second[0], wall.start) || differs(saved->second[1], wall.end);
    if (!model.base) return true;
    const auto read = model.base->find(wall.id);
    if (read == model.base->end() || !read->second.wall_line) return true;
    return differs(read->second.wall_line->start, wall.start) ||
           differs(read->second.wall_line->end, wall.end);
  };
  return sweep(walls, [&](const WallCrossing& found) {
    return moved(walls[found.first]) || moved(walls[found.second]);
  });
}

}  // namespace dorvek
