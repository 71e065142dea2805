#include "src/model/wall_joints/join_resolution.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <numeric>
#include <optional>
#include <unordered_map>

#include <tbb/parallel_for.h>

namespace dorvek {
namespace {

using P = JoinPoint;
using Index = std::uint32_t;

// Directions closer to parallel than this have no useful intersection.
constexpr double kParallel = 1e-7;
// Parameters along an edge closer than this to its ends, or to each other,
// are taken as equal.
constexpr double kEdgeParam = 1e-7;
// Below this sine (about 6.9 degrees) a free end is not trimmed to a face.
constexpr double kShallowestT = 0.12;
// Thicknesses this close pick the primary wall of a crossing by direction.
constexpr double kSameThickness = 0.00003280839895013123;  // 0.01 mm
constexpr double kCoarseCellsPerFoot = 0.0625;             // 16 ft cells
// A wall spanning more coarse cells than this is entered at its ends only.
constexpr std::int64_t kMostSampledCells = 4096;
// Fewer walls than this gather their neighbours on the calling thread.
constexpr std::size_t kParallelWalls = 512;

P sub(P a, P b) { return {a[0] - b[0], a[1] - b[1]}; }
P add(P a, P b) { return {a[0] + b[0], a[1] + b[1]}; }
P scale(P a, double s) { return {a[0] * s, a[1] * s}; }
double dot(P a, P b) { return a[0] * b[0] + a[1] * b[1]; }
double cross(P a, P b) { return a[0] * b[1] - a[1] * b[0]; }
P left(P d) { return {-d[1], d[0]}; }
P mid(P a, P b) { return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}; }

// Where the line through p along u meets the line through q along v.
std::optional<P> intersect(P p, P u, P q, P v) {
  const double d = cross(u, v);
  if (!(std::abs(d) > 0)) return std::nullopt;
  const P r = add(p, scale(u, cross(sub(q, p), v) / d));
  if (!std::isfinite(r[0]) || !std::isfinite(r[1])) return std::nullopt;
  return r;
}

// Floor to a cell coordinate, saturating; not a number is cell 0.
std::int64_t cell_of(double v) {
  if (std::isnan(v)) return 0;
  const double f = std::floor(v);
  if (f >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (f <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(f);
}

struct Cell {
  std::int64_t x = 0, y = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};
struct CellHash {
  std::size_t operator()(const Cell& c) const {
    return std::hash<std::int64_t>()(c.x) * 0x9E3779B97F4A7C15ull ^ std::hash<std::int64_t>()(c.y);
  }
};
// The cell next to c by (dx, dy), saturating at the ends of the range.
Cell neighbour(Cell c, int dx, int dy) {
  const auto step = [](std::int64_t v, int d) {
    if (d > 0 && v == std::numeric_limits<std::int64_t>::max()) return v;
    if (d < 0 && v == std::numeric_limits<std::int64_t>::min()) return v;
    return v + d;
  };
  return {step(c.x, dx), step(c.y, dy)};
}

template <typename T>
using CellMap = std::unordered_map<Cell, std::vector<T>, CellHash>;

Cell coarse_cell(P p) {
  return {cell_of(p[0] * kCoarseCellsPerFoot), cell_of(p[1] * kCoarseCellsPerFoot)};
}
Cell end_cell(P p) { return {cell_of(p[0] / kJoinMm), cell_of(p[1] / kJoinMm)}; }

// The coarse grid, and the cells each wall was entered in.
struct AxisGrid {
  CellMap<Index> cells;
  std::vector<std::vector<Cell>> of_wall;
};

AxisGrid build_wall_axis_grid(const std::vector<JoinedWall>& walls) {
  AxisGrid grid;
  grid.of_wall.resize(walls.size());
  for (Index k = 0; k < walls.size(); ++k) {
    const JoinedWall& w = walls[k];
    std::vector<Cell>& mine = grid.of_wall[k];
    const double span = std::max(std::abs(w.end[0] - w.start[0]), std::abs(w.end[1] - w.start[1]));
    const double cells = std::ceil(span / 16.0);
    if (!(cells <= double(kMostSampledCells))) {
      const Cell a = coarse_cell(w.start), b = coarse_cell(w.end);
      mine.push_back(a);
      if (!(b == a)) mine.push_back(b);
    } else {
      const std::int64_t n = std::max<std::int64_t>(1, static_cast<std::int64_t>(cells));
      for (std::int64_t v = 0; v <= n; ++v) {
        const double t = double(v) / double(n);
        const Cell c = coarse_cell(add(w.start, scale(sub(w.end, w.start), t)));
        if (!mine.empty() && mine.back() == c) continue;
        mine.push_back(c);
      }
    }
    for (const Cell& c : mine) grid.cells[c].push_back(k);
  }
  return grid;
}

struct PlanBox {
  double x0, y0, x1, y1;
};
PlanBox plan_box(const JoinedWall& w) {
  return {std::min(w.start[0], w.end[0]) - kJoinMm, std::min(w.start[1], w.end[1]) - kJoinMm,
          std::max(w.start[0], w.end[0]) + kJoinMm, std::max(w.start[1], w.end[1]) + kJoinMm};
}
bool boxes_meet(const PlanBox& a, const PlanBox& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

std::vector<std::pair<Index, Index>> candidate_pairs(const AxisGrid& grid,
                                                     const std::vector<JoinedWall>& walls) {
  std::vector<PlanBox> boxes(walls.size());
  for (std::size_t k = 0; k < walls.size(); ++k) boxes[k] = plan_box(walls[k]);
  // Each wall gathers its partners of higher index from the cells around
  // its own; the walls' lists, in order, are the sorted pairs.
  std::vector<std::vector<Index>> partners(walls.size());
  const auto gather = [&](std::size_t a) {
    std::vector<Index>& mine = partners[a];
    for (const Cell& cell : grid.of_wall[a])
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
          const auto other = grid.cells.find(neighbour(cell, dx, dy));
          if (other == grid.cells.end()) continue;
          for (Index b : other->second) {
            if (b <= a || !boxes_meet(boxes[a], boxes[b])) continue;
            if (!(walls[a].top > walls[b].base && walls[b].top > walls[a].base)) continue;
            mine.push_back(b);
          }
        }
    std::sort(mine.begin(), mine.end());
    mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
  };
  if (walls.size() >= kParallelWalls)
    tbb::parallel_for(std::size_t{0}, walls.size(), gather);
  else
    for (std::size_t a = 0; a < walls.size(); ++a) gather(a);
  std::size_t total = 0;
  for (const auto& list : partners) total += list.size();
  std::vector<std::pair<Index, Index>> pairs;
  pairs.reserve(total);
  for (Index a = 0; a < walls.size(); ++a)
    for (Index b : partners[a]) pairs.emplace_back(a, b);
  return pairs;
}

P end_point(const JoinedWall& w, int e) { return e == 0 ? w.start : w.end; }
P inward(const JoinedWall& w, int e) { return e == 0 ? w.dir : scale(w.dir, -1); }

// Whether p lies on the wall's axis, within 1 mm of it and of its ends.
bool on_axis(const JoinedWall& w, P p) {
  const P r = sub(p, w.start);
  const double s = dot(r, w.dir);
  return s >= -kJoinMm && s <= w.length + kJoinMm && std::abs(cross(w.dir, r)) <= kJoinMm;
}

bool walls_touch(const JoinedWall& a, const JoinedWall& b) {
  if (on_axis(b, a.start) || on_axis(b, a.end) || on_axis(a, b.start) || on_axis(a, b.end))
    return true;
  if (!(std::abs(cross(a.dir, b.dir)) > kParallel)) return false;
  const auto x = intersect(a.start, a.dir, b.start, b.dir);
  return x && on_axis(a, *x) && on_axis(b, *x);
}

bool join_corners_acceptable(const JoinedWall& w, int end, P p1, P p2) {
  const P i = inward(w, end);
  const P e = end_point(w, end);
  for (P p : {p1, p2}) {
    const double s = dot(sub(p, w.start), w.dir);
    for (const JoinInterval& o : w.blocking_openings) {
      if (end == 0 && !(s < o[0] - kJoinMm)) return false;
      if (end == 1 && !(s > o[1] + kJoinMm)) return false;
    }
    const bool on_left = cross(w.dir, sub(p, e)) > 0;
    // The opposite end's corner on the same side: start-right, start-left,
    // end-right, end-left.
    const P c = w.corners[(end == 0 ? 2 : 0) + (on_left ? 1 : 0)];
    if (!(dot(sub(c, p), i) > kJoinMm)) return false;
    if (!(dot(sub(p, e), i) > -w.length)) return false;
  }
  return true;
}

// Puts the two points as the wall's corners at that end, each on its side.
void set_end_corners(JoinedWall& w, int end, P a, P b) {
  const bool a_right = cross(w.dir, sub(a, w.start)) < cross(w.dir, sub(b, w.start));
  const int base = end == 0 ? 0 : 2;
  w.corners[base] = a_right ? a : b;
  w.corners[base + 1] = a_right ? b : a;
}

// The parameter of p along the edge from a to b.
double edge_param(P a, P b, P p) {
  const P d = sub(b, a);
  return dot(sub(p, a), d) / dot(d, d);
}

struct TJoin {
  Index ending = 0;
  int end = 0;
  Index through = 0;
  P p1{}, p2{};
  int side = 0;
  double lo = 0, hi = 0;
};

std::optional<TJoin> test_t_join(const std::vector<JoinedWall>& walls, Index a_index, int d,
                                 Index b_index) {
  if (a_index == b_index) return std::nullopt;
  const JoinedWall& a = walls[a_index];
  const JoinedWall& b = walls[b_index];
  const P e = end_point(a, d);
  const P i = inward(a, d);
  const P r = sub(e, b.start);
  const double s = dot(r, b.dir);
  if (!(s > kJoinMm && s < b.length - kJoinMm && std::abs(cross(r, b.dir)) <= kJoinMm))
    return std::nullopt;
  const double c = cross(b.dir, i);
  if (!(std::abs(c) >= kShallowestT)) return std::nullopt;
  const int side = c < 0 ? 0 : 2;
  const P first = side == 0 ? b.corners[0] : b.corners[3];
  const P second = side == 0 ? b.corners[2] : b.corners[1];
  const P n = scale(left(i), a.half_thickness);
  const auto p1 = intersect(sub(e, n), i, first, sub(second, first));
  const auto p2 = intersect(add(e, n), i, first, sub(second, first));
  if (!p1 || !p2) return std::nullopt;
  const double s1 = dot(sub(*p1, b.start), b.dir), s2 = dot(sub(*p2, b.start), b.dir);
  const double smin = std::min(s1, s2), smax = std::max(s1, s2);
  for (const JoinInterval& o : b.blocking_openings)
    if (smin <= o[1] + kJoinMm && smax >= o[0] - kJoinMm) return std::nullopt;
  double lo = edge_param(first, second, *p1), hi = edge_param(first, second, *p2);
  if (lo > hi) std::swap(lo, hi);
  if (!(lo > kEdgeParam && hi < 1 - kEdgeParam)) return std::nullopt;
  if (!join_corners_acceptable(a, d, *p1, *p2)) return std::nullopt;
  return TJoin{a_index, d, b_index, *p1, *p2, side, lo, hi};
}

struct FaceGaps {
  std::array<P, 4> points{};  // right-low, left-low, right-high, left-high
  JoinInterval right{}, left{};
};

// Where the crossing wall's faces cut one face of w, from `first` to
// `second`: the two points ordered along w's axis, and their interval.
std::optional<std::pair<std::array<P, 2>, JoinInterval>> face_cut(
    const JoinedWall& w, const JoinedWall& c, P first, P second,
    const std::vector<JoinInterval>& gaps) {
  const P n = scale(left(c.dir), c.half_thickness);
  const auto x1 = intersect(sub(c.start, n), c.dir, first, sub(second, first));
  const auto x2 = intersect(add(c.start, n), c.dir, first, sub(second, first));
  if (!x1 || !x2) return std::nullopt;
  P low = *x1, high = *x2;
  double s_low = dot(sub(low, w.start), w.dir), s_high = dot(sub(high, w.start), w.dir);
  if (s_low > s_high) {
    std::swap(low, high);
    std::swap(s_low, s_high);
  }
  double lo = edge_param(first, second, low), hi = edge_param(first, second, high);
  if (lo > hi) std::swap(lo, hi);
  if (!(lo > kEdgeParam && hi < 1 - kEdgeParam)) return std::nullopt;
  for (const JoinInterval& g : gaps)
    if (hi + kEdgeParam > g[0] && g[1] + kEdgeParam > lo) return std::nullopt;
  for (const JoinInterval& o : w.blocking_openings)
    if (s_high + kJoinMm > o[0] && o[1] + kJoinMm > s_low) return std::nullopt;
  return std::pair{std::array<P, 2>{low, high}, JoinInterval{lo, hi}};
}

std::optional<FaceGaps> crossing_face_gaps(const JoinedWall& w, const JoinedWall& c) {
  if (!(std::abs(cross(w.dir, c.dir)) > kParallel)) return std::nullopt;
  const auto right = face_cut(w, c, w.corners[0], w.corners[2], w.side_gaps[0]);
  if (!right) return std::nullopt;
  const auto left_face = face_cut(w, c, w.corners[3], w.corners[1], w.side_gaps[2]);
  if (!left_face) return std::nullopt;
  return FaceGaps{{right->first[0], left_face->first[0], right->first[1], left_face->first[1]},
                  right->second,
                  left_face->second};
}

// Whether a is the primary (thicker, else more horizontal) wall of a crossing
// with b.
bool is_primary(const JoinedWall& a, const JoinedWall& b) {
  if (std::abs(a.half_thickness - b.half_thickness) > kSameThickness)
    return a.half_thickness > b.half_thickness;
  const double ax = std::abs(a.dir[0]), bx = std::abs(b.dir[0]);
  if (std::abs(ax - bx) > kParallel) return ax > bx;
  const double axy = a.dir[0] * a.dir[1], bxy = b.dir[0] * b.dir[1];
  if (std::abs(axy - bxy) > kParallel) return axy > bxy;
  return true;
}

// Strictly inside the axis, more than 1 mm from both ends.
bool inside_axis(const JoinedWall& w, P x) {
  const double s = dot(sub(x, w.start), w.dir);
  return s > kJoinMm && s < w.length - kJoinMm;
}

struct EndRef {
  Index wall = 0;
  int end = 0;
  friend bool operator==(const EndRef&, const EndRef&) = default;
};

void match_ends(const std::vector<JoinedWall>& walls, std::vector<std::array<bool, 2>>& touched,
                std::vector<std::array<std::optional<EndRef>, 2>>& partner) {
  CellMap<EndRef> ends;
  for (Index k = 0; k < walls.size(); ++k)
    for (int e = 0; e < 2; ++e) ends[end_cell(end_point(walls[k], e))].push_back({k, e});
  for (Index k = 0; k < walls.size(); ++k)
    for (int e = 0; e < 2; ++e) {
      const P p = end_point(walls[k], e);
      const Cell c = end_cell(p);
      std::optional<EndRef> first;
      bool second = false;
      for (int dx = -1; dx <= 1 && !second; ++dx)
        for (int dy = -1; dy <= 1 && !second; ++dy) {
          const auto found = ends.find(neighbour(c, dx, dy));
          if (found == ends.end()) continue;
          for (const EndRef& r : found->second) {
            if (r.wall == k) continue;
            const P q = end_point(walls[r.wall], r.end);
            if (!(std::hypot(q[0] - p[0], q[1] - p[1]) <= kJoinMm)) continue;
            if (first) {
              second = true;
              break;
            }
            first = r;
          }
        }
      touched[k][e] = first.has_value();
      if (first && !second) partner[k][e] = first;
    }
}

void make_l_joins(std::vector<JoinedWall>& walls,
                  const std::vector<std::array<std::optional<EndRef>, 2>>& partner) {
  for (Index j = 0; j < walls.size(); ++j)
    for (int e = 0; e < 2; ++e) {
      const auto& mate = partner[j][e];
      if (!mate || mate->wall <= j || partner[mate->wall][mate->end] != EndRef{j, e}) continue;
      JoinedWall& a = walls[j];
      JoinedWall& b = walls[mate->wall];
      const int f = mate->end;
      const P y = inward(a, e), z = inward(b, f);
      const P joint = mid(end_point(a, e), end_point(b, f));
      const P ny = scale(left(y), a.half_thickness), nz = scale(left(z), b.half_thickness);
      std::optional<P> o, v;
      bool straight = false;
      if (std::abs(cross(z, y)) > kParallel) {
        o = intersect(sub(joint, ny), y, add(joint, nz), z);
        v = intersect(add(joint, ny), y, sub(joint, nz), z);
      } else if (dot(y, z) < 0 && std::abs(a.half_thickness - b.half_thickness) <= kJoinMm) {
        const P m = scale(sub(ny, nz), 0.5);
        o = sub(joint, m);
        v = add(joint, m);
        straight = true;
      }
      if (!o || !v) continue;
      if (!join_corners_acceptable(a, e, *o, *v) || !join_corners_acceptable(b, f, *o, *v))
        continue;
      for (auto [w, end] : {std::pair{&a, e}, std::pair{&b, f}}) {
        set_end_corners(*w, end, *o, *v);
        w->end_cut[end] = true;
        w->end_straight[end] = straight;
      }
    }
}

void make_t_joins(std::vector<JoinedWall>& walls, const AxisGrid& grid,
                  const std::vector<std::array<bool, 2>>& touched) {
  std::vector<TJoin> found;
  std::vector<Index> candidates;
  for (Index k = 0; k < walls.size(); ++k)
    for (int e = 0; e < 2; ++e) {
      if (touched[k][e]) continue;
      candidates.clear();
      const Cell c = coarse_cell(end_point(walls[k], e));
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          if (const auto listed = grid.cells.find(neighbour(c, dx, dy)); listed != grid.cells.end())
            candidates.insert(candidates.end(), listed->second.begin(), listed->second.end());
      std::sort(candidates.begin(), candidates.end());
      candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
      std::optional<TJoin> one;
      bool ambiguous = false;
      for (Index b : candidates) {
        auto t = test_t_join(walls, k, e, b);
        if (!t) continue;
        if (one) {
          ambiguous = true;
          break;
        }
        one = t;
      }
      if (one && !ambiguous) found.push_back(*one);
    }
  std::vector<bool> ends_in_t(walls.size(), false);
  for (const TJoin& t : found) ends_in_t[t.ending] = true;
  for (const TJoin& t : found) {
    // A wall that ends in a T does not take T-joins itself.
    if (ends_in_t[t.through]) continue;
    JoinedWall& a = walls[t.ending];
    if (t.end == 0) {
      a.corners[0] = t.p1;
      a.corners[1] = t.p2;
    } else {
      a.corners[2] = t.p2;
      a.corners[3] = t.p1;
    }
    a.end_cut[t.end] = true;
    a.end_straight[t.end] = false;
    walls[t.through].side_gaps[t.side].push_back({t.lo, t.hi});
  }
}

void make_crossings(std::vector<JoinedWall>& walls,
                    const std::vector<std::pair<Index, Index>>& pairs) {
  for (const auto& [first, second] : pairs) {
    const bool first_primary = is_primary(walls[first], walls[second]);
    JoinedWall& p = walls[first_primary ? first : second];
    JoinedWall& s = walls[first_primary ? second : first];
    if (!(std::abs(cross(p.dir, s.dir)) > kParallel)) continue;
    const auto x = intersect(p.start, p.dir, s.start, s.dir);
    if (!x || !inside_axis(p, *x) || !inside_axis(s, *x)) continue;
    const auto gp = crossing_face_gaps(p, s);
    if (!gp) continue;
    const auto gs = crossing_face_gaps(s, p);
    if (!gs) continue;
    p.side_gaps[0].push_back(gp->right);
    p.side_gaps[2].push_back(gp->left);
    s.side_gaps[0].push_back(gs->right);
    s.side_gaps[2].push_back(gs->left);
    s.crossings.push_back(gs->points);
  }
}

Index find_root(std::vector<Index>& parent, Index k) {
  while (parent[k] != k) {
    parent[k] = parent[parent[k]];
    k = parent[k];
  }
  return k;
}

}  // namespace

std::vector<std::pair<std::uint32_t, std::uint32_t>> wall_candidate_pairs(
    const std::vector<JoinedWall>& walls) {
  return candidate_pairs(build_wall_axis_grid(walls), walls);
}

std::vector<std::vector<JoinedWall>> group_joined_walls(const std::vector<JoinedWall>& walls) {
  std::vector<Index> parent(walls.size());
  std::iota(parent.begin(), parent.end(), Index{0});
  for (const auto& [a, b] : wall_candidate_pairs(walls))
    if (walls_touch(walls[a], walls[b])) {
      const Index ra = find_root(parent, a), rb = find_root(parent, b);
      if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
    }
  std::unordered_map<Index, std::size_t> group_of;
  std::vector<std::vector<JoinedWall>> groups;
  for (Index k = 0; k < walls.size(); ++k) {
    const Index root = find_root(parent, k);
    const auto [slot, added] = group_of.emplace(root, groups.size());
    if (added) groups.emplace_back();
    groups[slot->second].push_back(walls[k]);
  }
  return groups;
}

void resolve_wall_joins(std::vector<JoinedWall>& walls) {
  if (walls.size() < 2) return;
  const AxisGrid grid = build_wall_axis_grid(walls);
  std::vector<std::array<bool, 2>> touched(walls.size(), {false, false});
  std::vector<std::array<std::optional<EndRef>, 2>> partner(walls.size());
  match_ends(walls, touched, partner);
  make_l_joins(walls, partner);
  make_t_joins(walls, grid, touched);
  make_crossings(walls, candidate_pairs(grid, walls));
  for (JoinedWall& w : walls)
    for (auto& gaps : w.side_gaps)
      std::sort(gaps.begin(), gaps.end(), [](const JoinInterval& a, const JoinInterval& b) {
        return std::strong_order(a[0], b[0]) < 0;
      });
}

std::vector<JoinedWall> walls_at_height(const std::vector<JoinedWall>& group, double h) {
  std::vector<JoinedWall> out;
  for (const JoinedWall& w : group)
    if (w.base < h && h <= w.top) out.push_back(w);
  return out;
}

std::vector<JoinedWall> walls_spanning_band(const std::vector<JoinedWall>& group,
                                            const std::vector<double>& heights) {
  std::vector<JoinedWall> out;
  if (heights.size() < 2) return out;
  for (const JoinedWall& w : group)
    if (w.base <= heights[0] && w.top >= heights[1]) out.push_back(w);
  return out;
}

}  // namespace dorvek
