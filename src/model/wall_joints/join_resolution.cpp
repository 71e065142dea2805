#include "src/model/wall_joints/join_resolution.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <numeric>
#include <optional>
#include <span>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "src/model/wall_joints/face_gap_union.hpp"
#include "src/model/wall_joints/wall_twins.hpp"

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
// Up to this many walls (a join group, mostly) are compared pair by pair
// under the same neighbour rules: cheaper than building any grid.
constexpr std::size_t kPairwiseWalls = 64;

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
  friend auto operator<=>(const Cell&, const Cell&) = default;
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

// The cells c and its eight neighbours, appended.
void add_neighbourhood(Cell c, std::vector<Cell>& out) {
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) out.push_back(neighbour(c, dx, dy));
}

void sort_unique(std::vector<Cell>& cells) {
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
}

// Mixed so that the low bits, which pick a slot, depend on both
// coordinates' every bit.
struct CellHash {
  std::size_t operator()(const Cell& c) const {
    std::uint64_t h =
        std::uint64_t(c.x) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(c.y) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    return std::size_t(h);
  }
};

// Whether two cells are the same or next to each other, as `neighbour`
// reaches them (saturating at the ends of the range).
bool adjacent(const Cell& a, const Cell& b) {
  const auto near = [](std::int64_t u, std::int64_t v) {
    return u == v || (u != std::numeric_limits<std::int64_t>::max() && u + 1 == v) ||
           (u != std::numeric_limits<std::int64_t>::min() && u - 1 == v);
  };
  return near(a.x, b.x) && near(a.y, b.y);
}

// A grid kept flat, so that building it allocates a few times, not once
// per cell, and a cell's items come in the order they were added (item
// order). Entries over a small range of cells, as a level's walls give the
// coarse grid, are counted into a dense array of cells, one pass each way;
// any others (far apart, or the fine grid of ends) are sorted by cell, then
// by item, with each cell's run found in an open-addressed table, and many
// of them are sorted on the pool (they are all distinct, so the order is
// the same).
template <typename T>
class CellIndex {
 public:
  void add(Cell c, T item) { entries_.emplace_back(c, item); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  // All the entries at once, in place of those added.
  void assign(std::vector<std::pair<Cell, T>> entries) { entries_ = std::move(entries); }
  void seal() {
    slots_.clear();
    dense_first_.clear();
    dense_items_.clear();
    if (entries_.empty()) return;
    if (!seal_dense()) seal_sorted();
  }
  template <typename F>
  void for_each_in(Cell c, F&& f) const {
    if (!dense_first_.empty()) {
      const std::uint64_t dx = std::uint64_t(c.x) - std::uint64_t(low_.x);
      const std::uint64_t dy = std::uint64_t(c.y) - std::uint64_t(low_.y);
      if (c.x < low_.x || c.y < low_.y || dx >= width_ || dy >= height_) return;
      const std::size_t at = std::size_t(dx * height_ + dy);
      for (std::size_t k = dense_first_[at]; k < dense_first_[at + 1]; ++k) f(dense_items_[k]);
      return;
    }
    if (slots_.empty()) return;
    for (std::size_t at = CellHash()(c) & mask_; slots_[at].end != 0; at = (at + 1) & mask_)
      if (slots_[at].cell == c) {
        for (std::size_t k = slots_[at].begin; k < slots_[at].end; ++k) f(entries_[k].second);
        return;
      }
  }

 private:
  static constexpr std::size_t kParallelSort = 8192;
  // A dense array has at most this many cells per entry (and a few more):
  // its counts cost no more than the entries do.
  static constexpr std::uint64_t kDenseCellsPerEntry = 4;
  // A run is never empty, so an end of 0 marks a free slot.
  struct Slot {
    Cell cell;
    std::size_t begin = 0, end = 0;
  };

  bool seal_dense() {
    Cell low = entries_[0].first, high = low;
    for (const auto& [c, item] : entries_) {
      low = {std::min(low.x, c.x), std::min(low.y, c.y)};
      high = {std::max(high.x, c.x), std::max(high.y, c.y)};
    }
    // Differences in unsigned arithmetic: exact for any two cells, however
    // far apart.
    const std::uint64_t span_x = std::uint64_t(high.x) - std::uint64_t(low.x);
    const std::uint64_t span_y = std::uint64_t(high.y) - std::uint64_t(low.y);
    const std::uint64_t most = kDenseCellsPerEntry * entries_.size() + 64;
    if (span_x >= most || span_y >= most || (span_x + 1) * (span_y + 1) > most) return false;
    low_ = low;
    width_ = span_x + 1;
    height_ = span_y + 1;
    const auto slot = [&](const Cell& c) {
      return std::size_t((std::uint64_t(c.x) - std::uint64_t(low.x)) * height_ +
                         (std::uint64_t(c.y) - std::uint64_t(low.y)));
    };
    // Counted into the slot after each cell's, summed, then each item put
    // at its cell's next place: the items of a cell keep their order.
    dense_first_.assign(std::size_t(width_ * height_) + 1, 0);
    for (const auto& [c, item] : entries_) ++dense_first_[slot(c) + 1];
    for (std::size_t k = 1; k < dense_first_.size(); ++k) dense_first_[k] += dense_first_[k - 1];
    dense_items_.resize(entries_.size());
    std::vector<std::size_t> next(dense_first_.begin(), dense_first_.end() - 1);
    for (const auto& [c, item] : entries_) dense_items_[next[slot(c)]++] = item;
    return true;
  }

  void seal_sorted() {
    if (entries_.size() >= kParallelSort)
      tbb::parallel_sort(entries_.begin(), entries_.end());
    else
      std::sort(entries_.begin(), entries_.end());
    std::size_t runs = 0;
    for (std::size_t k = 0; k < entries_.size(); ++k)
      if (k == 0 || !(entries_[k].first == entries_[k - 1].first)) ++runs;
    std::size_t slots = 16;
    while (slots < 2 * runs) slots *= 2;
    mask_ = slots - 1;
    slots_.assign(slots, Slot{});
    for (std::size_t k = 0; k < entries_.size();) {
      std::size_t end = k + 1;
      while (end < entries_.size() && entries_[end].first == entries_[k].first) ++end;
      std::size_t at = CellHash()(entries_[k].first) & mask_;
      while (slots_[at].end != 0) at = (at + 1) & mask_;
      slots_[at] = {entries_[k].first, k, end};
      k = end;
    }
  }

  std::vector<std::pair<Cell, T>> entries_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  // The dense array: cell (low_.x + i, low_.y + j) holds
  // dense_items_[dense_first_[i * height_ + j] ..  the next cell's first).
  std::vector<std::size_t> dense_first_;
  std::vector<T> dense_items_;
  Cell low_{};
  std::uint64_t width_ = 0, height_ = 0;
};

Cell coarse_cell(P p) {
  return {cell_of(p[0] * kCoarseCellsPerFoot), cell_of(p[1] * kCoarseCellsPerFoot)};
}
Cell end_cell(P p) { return {cell_of(p[0] / kJoinMm), cell_of(p[1] / kJoinMm)}; }

// The coarse grid, and the cells each wall was entered in.
struct AxisGrid {
  CellIndex<Index> cells;  // left empty for a set compared pair by pair
  // Wall k's cells are wall_cells[first[k] .. first[k + 1]).
  std::vector<Cell> wall_cells;
  std::vector<std::size_t> first;
  std::span<const Cell> of_wall(std::size_t k) const {
    return {wall_cells.data() + first[k], first[k + 1] - first[k]};
  }
};

// Fills `grid` afresh; for a set compared pair by pair its vectors keep the
// room they had, so a reused grid allocates nothing.
// The coarse cells wall w is entered in, each once, along it.
template <typename F>
void for_each_wall_cell(const JoinedWall& w, F&& enter) {
  bool any = false;
  Cell last{};
  const auto once = [&](Cell c) {
    if (any && last == c) return;
    any = true;
    last = c;
    enter(c);
  };
  const double span = std::max(std::abs(w.end[0] - w.start[0]), std::abs(w.end[1] - w.start[1]));
  const double cells = std::ceil(span / 16.0);
  if (!(cells <= double(kMostSampledCells))) {
    once(coarse_cell(w.start));
    once(coarse_cell(w.end));
    return;
  }
  const std::int64_t n = std::max<std::int64_t>(1, static_cast<std::int64_t>(cells));
  for (std::int64_t v = 0; v <= n; ++v) {
    const double t = double(v) / double(n);
    once(coarse_cell(add(w.start, scale(sub(w.end, w.start), t))));
  }
}

// Fills `grid` afresh; for a set compared pair by pair its vectors keep the
// room they had, so a reused grid allocates nothing. Many walls are entered
// on the pool: counted, then written where the counts put them.
void build_wall_axis_grid(std::span<const JoinedWall> walls, AxisGrid& grid) {
  grid.first.clear();
  grid.wall_cells.clear();
  if (walls.size() < kParallelWalls) {
    grid.first.reserve(walls.size() + 1);
    grid.wall_cells.reserve(walls.size() * 3);
    for (const JoinedWall& w : walls) {
      grid.first.push_back(grid.wall_cells.size());
      for_each_wall_cell(w, [&](Cell c) { grid.wall_cells.push_back(c); });
    }
    grid.first.push_back(grid.wall_cells.size());
  } else {
    grid.first.assign(walls.size() + 1, 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, walls.size(), 256), [&](const auto& r) {
      for (std::size_t k = r.begin(); k != r.end(); ++k)
        for_each_wall_cell(walls[k], [&](Cell) { ++grid.first[k + 1]; });
    });
    for (std::size_t k = 0; k < walls.size(); ++k) grid.first[k + 1] += grid.first[k];
    grid.wall_cells.resize(grid.first.back());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, walls.size(), 256), [&](const auto& r) {
      for (std::size_t k = r.begin(); k != r.end(); ++k) {
        std::size_t at = grid.first[k];
        for_each_wall_cell(walls[k], [&](Cell c) { grid.wall_cells[at++] = c; });
      }
    });
  }
  if (walls.size() <= kPairwiseWalls) return;
  grid.cells = {};
  if (walls.size() < kParallelWalls) {
    grid.cells.reserve(grid.wall_cells.size());
    for (Index k = 0; k < walls.size(); ++k)
      for (const Cell& c : grid.of_wall(k)) grid.cells.add(c, k);
  } else {
    // Each wall's entries where its cells lie: the same list, on the pool.
    std::vector<std::pair<Cell, Index>> entries(grid.wall_cells.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, walls.size(), 256), [&](const auto& r) {
      for (std::size_t k = r.begin(); k != r.end(); ++k)
        for (std::size_t at = grid.first[k]; at != grid.first[k + 1]; ++at)
          entries[at] = {grid.wall_cells[at], Index(k)};
    });
    grid.cells.assign(std::move(entries));
  }
  grid.cells.seal();
}

AxisGrid build_wall_axis_grid(std::span<const JoinedWall> walls) {
  AxisGrid grid;
  build_wall_axis_grid(walls, grid);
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

using Pairs = std::vector<std::pair<Index, Index>>;

// The pairs into `pairs` (emptied first), with `boxes` as room for the
// walls' plan boxes. `keep` is asked of every pair found, where the pairs
// are found (on the pool for many walls).
template <typename Keep = decltype([](Index, Index) { return true; })>
void candidate_pairs(const AxisGrid& grid, std::span<const JoinedWall> walls,
                     std::vector<PlanBox>& boxes, Pairs& pairs, Keep keep = {}) {
  pairs.clear();
  boxes.resize(walls.size());
  for (std::size_t k = 0; k < walls.size(); ++k) boxes[k] = plan_box(walls[k]);
  // Wall a's partners of higher index, from the cells around its own,
  // ascending and each once.
  const auto gather = [&](std::size_t a, std::vector<Cell>& around, std::vector<Index>& mine) {
    // A cell next to one of the wall's few cells before this one was
    // searched already (a wall's cells run along it, so only the last few
    // can share neighbours); a repeat would only be searched twice.
    around.clear();
    const std::span<const Cell> cells = grid.of_wall(a);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::size_t back = i < 6 ? 0 : i - 6;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
          const Cell n = neighbour(cells[i], dx, dy);
          bool seen = false;
          for (std::size_t j = back; j < i && !seen; ++j) seen = adjacent(cells[j], n);
          if (!seen) around.push_back(n);
        }
    }
    const std::size_t from = mine.size();
    for (const Cell& c : around)
      grid.cells.for_each_in(c, [&](Index b) {
        if (b <= a || !boxes_meet(boxes[a], boxes[b])) return;
        if (!(walls[a].top > walls[b].base && walls[b].top > walls[a].base)) return;
        mine.push_back(b);
      });
    std::sort(mine.begin() + std::ptrdiff_t(from), mine.end());
    mine.erase(std::unique(mine.begin() + std::ptrdiff_t(from), mine.end()), mine.end());
    mine.erase(std::remove_if(mine.begin() + std::ptrdiff_t(from), mine.end(),
                              [&](Index b) { return !keep(Index(a), b); }),
               mine.end());
  };
  const auto cells_adjacent = [&](std::size_t a, std::size_t b) {
    for (const Cell& ca : grid.of_wall(a))
      for (const Cell& cb : grid.of_wall(b))
        if (adjacent(ca, cb)) return true;
    return false;
  };
  if (walls.size() <= kPairwiseWalls) {
    for (Index a = 0; a < walls.size(); ++a)
      for (Index b = a + 1; b < walls.size(); ++b)
        if (boxes_meet(boxes[a], boxes[b]) && walls[a].top > walls[b].base &&
            walls[b].top > walls[a].base && cells_adjacent(a, b) && keep(a, b))
          pairs.emplace_back(a, b);
    return;
  }
  if (walls.size() < kParallelWalls) {
    std::vector<Cell> around;
    std::vector<Index> mine;
    for (Index a = 0; a < walls.size(); ++a) {
      mine.clear();
      gather(a, around, mine);
      for (Index b : mine) pairs.emplace_back(a, b);
    }
    return;
  }
  // The pairs of each run of walls, the runs in order, are the sorted
  // pairs: a list per run rather than per wall, which would be thousands
  // of lists made and freed for a few partners each.
  constexpr std::size_t kRun = 64;
  std::vector<Pairs> runs((walls.size() + kRun - 1) / kRun);
  tbb::parallel_for(std::size_t{0}, runs.size(), [&](std::size_t run) {
    std::vector<Cell> around;
    std::vector<Index> mine;
    // Filled apart and then moved in: the runs' lists lie side by side,
    // and threads growing neighbouring lists would share their lines.
    Pairs found;
    const std::size_t end = std::min(walls.size(), (run + 1) * kRun);
    for (std::size_t a = run * kRun; a != end; ++a) {
      mine.clear();
      gather(a, around, mine);
      for (Index b : mine) found.emplace_back(Index(a), b);
    }
    runs[run] = std::move(found);
  });
  std::size_t total = 0;
  for (const Pairs& run : runs) total += run.size();
  pairs.reserve(total);
  for (const Pairs& run : runs) pairs.insert(pairs.end(), run.begin(), run.end());
}

template <typename Keep = decltype([](Index, Index) { return true; })>
Pairs candidate_pairs(const AxisGrid& grid, std::span<const JoinedWall> walls, Keep keep = {}) {
  std::vector<PlanBox> boxes;
  Pairs pairs;
  candidate_pairs(grid, walls, boxes, pairs, keep);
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
// `meets(lo, hi)` tells whether a gap the face has already meets [lo, hi].
template <typename Meets>
std::optional<std::pair<std::array<P, 2>, JoinInterval>> face_cut(const JoinedWall& w,
                                                                  const JoinedWall& c, P first,
                                                                  P second, const Meets& meets) {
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
  if (meets(lo, hi)) return std::nullopt;
  for (const JoinInterval& o : w.blocking_openings)
    if (s_high + kJoinMm > o[0] && o[1] + kJoinMm > s_low) return std::nullopt;
  return std::pair{std::array<P, 2>{low, high}, JoinInterval{lo, hi}};
}

std::optional<FaceGaps> crossing_face_gaps(const std::vector<JoinedWall>& walls, Index wi, Index ci,
                                           CrossedFaces& faces) {
  const JoinedWall& w = walls[wi];
  const JoinedWall& c = walls[ci];
  if (!(std::abs(cross(w.dir, c.dir)) > kParallel)) return std::nullopt;
  const auto face = [&](int k) {
    return [&, k](double lo, double hi) { return faces.meets(walls, wi, k, lo, hi); };
  };
  const auto right = face_cut(w, c, w.corners[0], w.corners[2], face(0));
  if (!right) return std::nullopt;
  const auto left_face = face_cut(w, c, w.corners[3], w.corners[1], face(2));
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
  friend auto operator<=>(const EndRef&, const EndRef&) = default;
};

void match_ends(const std::vector<JoinedWall>& walls, std::vector<std::array<bool, 2>>& touched,
                std::vector<std::array<std::optional<EndRef>, 2>>& partner) {
  if (walls.size() <= kPairwiseWalls) {
    // Each end's cell once, not once for every end it is held against.
    std::array<Cell, 2 * kPairwiseWalls> cells;
    for (Index k = 0; k < walls.size(); ++k)
      for (int e = 0; e < 2; ++e) cells[2 * k + Index(e)] = end_cell(end_point(walls[k], e));
    for (Index k = 0; k < walls.size(); ++k)
      for (int e = 0; e < 2; ++e) {
        const P p = end_point(walls[k], e);
        const Cell c = cells[2 * k + Index(e)];
        std::optional<EndRef> first;
        bool second = false;
        for (Index j = 0; j < walls.size() && !second; ++j)
          for (int f = 0; f < 2 && !second; ++f) {
            if (j == k) continue;
            if (!adjacent(c, cells[2 * j + Index(f)])) continue;
            const P q = end_point(walls[j], f);
            if (!(std::hypot(q[0] - p[0], q[1] - p[1]) <= kJoinMm)) continue;
            if (first)
              second = true;
            else
              first = EndRef{j, f};
          }
        touched[k][e] = first.has_value();
        if (first && !second) partner[k][e] = first;
      }
    return;
  }
  CellIndex<EndRef> ends;
  ends.reserve(2 * walls.size());
  for (Index k = 0; k < walls.size(); ++k)
    for (int e = 0; e < 2; ++e) ends.add(end_cell(end_point(walls[k], e)), {k, e});
  ends.seal();
  for (Index k = 0; k < walls.size(); ++k)
    for (int e = 0; e < 2; ++e) {
      const P p = end_point(walls[k], e);
      const Cell c = end_cell(p);
      std::optional<EndRef> first;
      bool second = false;
      for (int dx = -1; dx <= 1 && !second; ++dx)
        for (int dy = -1; dy <= 1 && !second; ++dy) {
          ends.for_each_in(neighbour(c, dx, dy), [&](const EndRef& r) {
            if (second || r.wall == k) return;
            const P q = end_point(walls[r.wall], r.end);
            if (!(std::hypot(q[0] - p[0], q[1] - p[1]) <= kJoinMm)) return;
            if (first)
              second = true;
            else
              first = r;
          });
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

// What one resolution needs beside the walls. A thread keeps one for the
// many small groups it resolves, so that they allocate nothing once warm.
struct JoinScratch {
  AxisGrid grid;
  std::vector<std::array<bool, 2>> touched;
  std::vector<std::array<std::optional<EndRef>, 2>> partner;
  std::vector<TJoin> found;
  std::vector<Index> candidates;
  std::vector<Cell> around;
  std::vector<char> ends_in_t;
  std::vector<PlanBox> boxes;
  Pairs pairs;
  CrossedFaces faces{kEdgeParam};
};

void make_t_joins(std::vector<JoinedWall>& walls, JoinScratch& scratch) {
  const AxisGrid& grid = scratch.grid;
  const std::vector<std::array<bool, 2>>& touched = scratch.touched;
  std::vector<TJoin>& found = scratch.found;
  std::vector<Index>& candidates = scratch.candidates;
  std::vector<Cell>& around = scratch.around;
  found.clear();
  for (Index k = 0; k < walls.size(); ++k)
    for (int e = 0; e < 2; ++e) {
      if (touched[k][e]) continue;
      candidates.clear();
      const Cell end = coarse_cell(end_point(walls[k], e));
      if (walls.size() <= kPairwiseWalls) {
        for (Index b = 0; b < walls.size(); ++b)
          for (const Cell& c : grid.of_wall(b))
            if (adjacent(end, c)) {
              candidates.push_back(b);
              break;
            }
      } else {
        around.clear();
        add_neighbourhood(end, around);
        sort_unique(around);
        for (const Cell& c : around)
          grid.cells.for_each_in(c, [&](Index b) { candidates.push_back(b); });
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
      }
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
  std::vector<char>& ends_in_t = scratch.ends_in_t;
  ends_in_t.assign(walls.size(), 0);
  for (const TJoin& t : found) ends_in_t[t.ending] = 1;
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

void make_crossings(std::vector<JoinedWall>& walls, const Pairs& pairs, CrossedFaces& faces) {
  faces.clear();
  for (const auto& [first, second] : pairs) {
    const bool first_primary = is_primary(walls[first], walls[second]);
    const Index pi = first_primary ? first : second;
    const Index si = first_primary ? second : first;
    const JoinedWall& p = walls[pi];
    const JoinedWall& s = walls[si];
    if (!(std::abs(cross(p.dir, s.dir)) > kParallel)) continue;
    const auto x = intersect(p.start, p.dir, s.start, s.dir);
    if (!x || !inside_axis(p, *x) || !inside_axis(s, *x)) continue;
    const auto gp = crossing_face_gaps(walls, pi, si, faces);
    if (!gp) continue;
    const auto gs = crossing_face_gaps(walls, si, pi, faces);
    if (!gs) continue;
    faces.add(walls, pi, 0, gp->right);
    faces.add(walls, pi, 2, gp->left);
    faces.add(walls, si, 0, gs->right);
    faces.add(walls, si, 2, gs->left);
    walls[si].crossings.push_back(gs->points);
  }
}

void resolve_with(std::vector<JoinedWall>& walls, JoinScratch& scratch) {
  build_wall_axis_grid(walls, scratch.grid);
  scratch.touched.assign(walls.size(), {false, false});
  scratch.partner.assign(walls.size(), {});
  match_ends(walls, scratch.touched, scratch.partner);
  make_l_joins(walls, scratch.partner);
  make_t_joins(walls, scratch);
  candidate_pairs(scratch.grid, walls, scratch.boxes, scratch.pairs);
  make_crossings(walls, scratch.pairs, scratch.faces);
  for (JoinedWall& w : walls)
    for (auto& gaps : w.side_gaps)
      std::sort(gaps.begin(), gaps.end(), [](const JoinInterval& a, const JoinInterval& b) {
        return std::strong_order(a[0], b[0]) < 0;
      });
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
    std::span<const JoinedWall> walls) {
  return candidate_pairs(build_wall_axis_grid(walls), walls);
}

namespace {

// The groups of walls given a label each (any number below the walls'
// count, alike for the walls of one group): each group in input order, the
// groups in the order of their first walls, laid out flat.
WallGroups lay_out_groups(std::span<const Index> label) {
  constexpr Index kNone = std::numeric_limits<Index>::max();
  std::vector<Index> group_of(label.size(), kNone);
  WallGroups out;
  out.first.push_back(0);
  for (Index k = 0; k < label.size(); ++k) {
    Index& slot = group_of[label[k]];
    if (slot == kNone) {
      slot = Index(out.first.size() - 1);
      out.first.push_back(0);
    }
    ++out.first[slot + 1];
  }
  for (std::size_t g = 1; g < out.first.size(); ++g) out.first[g] += out.first[g - 1];
  out.members.resize(label.size());
  std::vector<std::size_t> next(out.first.begin(), out.first.end() - 1);
  for (Index k = 0; k < label.size(); ++k) out.members[next[group_of[label[k]]]++] = k;
  return out;
}

WallGroups groups_of_distinct_walls(std::span<const JoinedWall> walls) {
  std::vector<Index> parent(walls.size());
  std::iota(parent.begin(), parent.end(), Index{0});
  const auto touching = [&](Index a, Index b) { return walls_touch(walls[a], walls[b]); };
  const AxisGrid grid = build_wall_axis_grid(walls);
  const Pairs pp = candidate_pairs(grid, walls, touching);
  for (const auto& [a, b] : pp) {
    const Index ra = find_root(parent, a), rb = find_root(parent, b);
    if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
  }
  for (Index k = 0; k < walls.size(); ++k) parent[k] = find_root(parent, k);
  return lay_out_groups(parent);
}

// Each wall's index among the firsts of its twins.
std::vector<Index> places_among_distinct(const WallTwins& twins) {
  std::vector<Index> place(twins.first.size(), 0);
  for (Index d = 0; d < twins.distinct.size(); ++d) place[twins.distinct[d]] = d;
  for (Index k = 0; k < twins.first.size(); ++k) place[k] = place[twins.first[k]];
  return place;
}

}  // namespace

// Twins touch each other and whatever their first touches, so they are
// grouped with it: the groups are those of the distinct walls, unchanged.
WallGroups connected_wall_groups(std::span<const JoinedWall> walls) {
  const std::optional<WallTwins> twins = find_wall_twins(walls);
  if (!twins) return groups_of_distinct_walls(walls);
  std::vector<JoinedWall> distinct;
  distinct.reserve(twins->distinct.size());
  for (const Index k : twins->distinct) distinct.push_back(walls[k]);
  const WallGroups inner = groups_of_distinct_walls(distinct);
  std::vector<Index> group_of_distinct(distinct.size());
  for (std::size_t g = 0; g < inner.size(); ++g)
    for (const Index d : inner.group(g)) group_of_distinct[d] = Index(g);
  std::vector<Index> label = places_among_distinct(*twins);
  for (Index& l : label) l = group_of_distinct[l];
  return lay_out_groups(label);
}

std::vector<std::vector<JoinedWall>> group_joined_walls(std::vector<JoinedWall> walls) {
  const WallGroups groups = connected_wall_groups(walls);
  std::vector<std::vector<JoinedWall>> out(groups.size());
  for (std::size_t g = 0; g < out.size(); ++g) {
    out[g].reserve(groups.group(g).size());
    for (const Index k : groups.group(g)) out[g].push_back(std::move(walls[k]));
  }
  return out;
}

namespace {

void resolve_distinct_wall_joins(std::vector<JoinedWall>& walls) {
  if (walls.size() < 2) return;
  if (walls.size() <= kPairwiseWalls) {
    // A set this small never reaches the pool, so no task this thread
    // takes up meanwhile can be using the same scratch.
    thread_local JoinScratch scratch;
    resolve_with(walls, scratch);
    return;
  }
  JoinScratch scratch;
  resolve_with(walls, scratch);
}

}  // namespace

void resolve_wall_joins(std::vector<JoinedWall>& walls) {
  if (walls.size() < 2) return;
  const std::optional<WallTwins> twins = find_wall_twins(walls);
  if (!twins) {
    resolve_distinct_wall_joins(walls);
    return;
  }
  std::vector<JoinedWall> distinct;
  distinct.reserve(twins->distinct.size());
  for (const Index k : twins->distinct) distinct.push_back(std::move(walls[k]));
  resolve_distinct_wall_joins(distinct);
  const std::vector<Index> place = places_among_distinct(*twins);
  for (Index k = 0; k < walls.size(); ++k) {
    if (twins->first[k] == k) continue;
    const ElementId id = walls[k].id;
    walls[k] = distinct[place[k]];
    walls[k].id = id;
  }
  for (const Index k : twins->distinct) walls[k] = std::move(distinct[place[k]]);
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
