#include "src/plan_view/plan_hit_grid.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <tbb/parallel_for.h>

namespace dorvek {
namespace {

using I64 = std::int64_t;
constexpr I64 kMax = std::numeric_limits<I64>::max();
constexpr I64 kMin = std::numeric_limits<I64>::min();

I64 saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2233720368547758e18) return kMax;
  if (v <= -9.2233720368547758e18) return kMin;
  return static_cast<I64>(v);
}

I64 add_sat(I64 a, I64 b) {
  I64 out;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? kMax : kMin;
  return out;
}

// Cells in [x0, x1] × [y0, y1], without overflow (an empty range gives 0).
unsigned __int128 range_cells(I64 x0, I64 x1, I64 y0, I64 y1) {
  if (x1 < x0 || y1 < y0) return 0;
  const auto w = static_cast<unsigned __int128>(static_cast<__int128>(x1) - x0 + 1);
  const auto h = static_cast<unsigned __int128>(static_cast<__int128>(y1) - y0 + 1);
  // Each side is at most 2^64, so the product fits unless both are that big.
  if (w >> 64 && h >> 64) return ~static_cast<unsigned __int128>(0);
  return w * h;
}

// min and max that ignore a not-a-number operand.
double lo_of(double a, double b) { return std::fmin(a, b); }
double hi_of(double a, double b) { return std::fmax(a, b); }

bool has_nan(const PlanSegment& s) {
  return std::isnan(s.a[0]) || std::isnan(s.a[1]) || std::isnan(s.b[0]) || std::isnan(s.b[1]);
}

// Whether the point lies within r of the segment's box.
bool box_near(const PlanSegment& s, double x, double y, double r) {
  return x >= lo_of(s.a[0], s.b[0]) - r && x <= hi_of(s.a[0], s.b[0]) + r &&
         y >= lo_of(s.a[1], s.b[1]) - r && y <= hi_of(s.a[1], s.b[1]) + r;
}

bool clips_rect(const PlanSegment& s, double min_x, double min_y, double max_x, double max_y) {
  double lo = 0, hi = 1;
  const double mins[2] = {min_x, min_y}, maxs[2] = {max_x, max_y};
  for (int k = 0; k < 2; ++k) {
    const double a = s.a[k], d = s.b[k] - s.a[k];
    if (d == 0) {
      if (a < mins[k] || a > maxs[k]) return false;
      continue;
    }
    const double t1 = (mins[k] - a) / d, t2 = (maxs[k] - a) / d;
    if (d > 0) {
      lo = std::max(lo, t1), hi = std::min(hi, t2);
    } else {
      lo = std::max(lo, t2), hi = std::min(hi, t1);
    }
    if (lo > hi) return false;
  }
  return true;
}

bool inside_rect(const std::array<double, 2>& p, double min_x, double min_y, double max_x,
                 double max_y) {
  return p[0] >= min_x && p[0] <= max_x && p[1] >= min_y && p[1] <= max_y;
}

// Whether the point lies farther than `reach` from the segment's box along
// either axis, and so farther from the segment. A pick's cells hold
// thousands of lines, nearly all of them that far: this test turns them
// down without the division and square root of their distance, whose wait
// was most of a pick. (box_near's fmin and fmax, which step over a
// not-a-number end, are library calls; here a not-a-number end leaves the
// test undecided, and the distance turns the line down.)
bool clearly_beyond(const PlanSegment& s, double x, double y, double reach) {
  const double x0 = s.a[0] < s.b[0] ? s.a[0] : s.b[0], x1 = s.a[0] < s.b[0] ? s.b[0] : s.a[0];
  const double y0 = s.a[1] < s.b[1] ? s.a[1] : s.b[1], y1 = s.a[1] < s.b[1] ? s.b[1] : s.a[1];
  return x < x0 - reach || x > x1 + reach || y < y0 - reach || y > y1 + reach;
}

}  // namespace

std::size_t PlanCellHash::operator()(const PlanCell& c) const {
  std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<std::uint64_t>(c.y) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
  return static_cast<std::size_t>(h ^ (h >> 32));
}

std::int64_t PlanHitGrid::cell_of(double v) { return saturate(std::floor(v / kCellSize)); }

double point_segment_distance(double px, double py, const PlanSegment& s) {
  const double vx = s.b[0] - s.a[0], vy = s.b[1] - s.a[1];
  const double wx = px - s.a[0], wy = py - s.a[1];
  const double len2 = vx * vx + vy * vy;
  double t = len2 > 0 ? (wx * vx + wy * vy) / len2 : 0.0;
  if (!(t >= 0)) t = 0;  // also a not-a-number parameter
  if (t > 1) t = 1;
  return plan_length(wx - t * vx, wy - t * vy);
}

namespace {

bool cell_before(const PlanCell& a, const PlanCell& b) {
  return a.x != b.x ? a.x < b.x : a.y < b.y;
}

// Calls f(cell) for every cell of [x0, x1] × [y0, y1], stepped so that a
// range ending at the largest cell cannot overflow.
template <class F>
void each_cell(I64 x0, I64 x1, I64 y0, I64 y1, F&& f) {
  for (I64 x = x0;; ++x) {
    for (I64 y = y0;; ++y) {
      f(PlanCell{x, y});
      if (y == y1) break;
    }
    if (x == x1) break;
  }
}

}  // namespace

namespace {

// From this many lines on, the grid is built on the pool, piece by piece.
constexpr std::size_t kBuiltOnThePool = std::size_t{1} << 18;
constexpr std::size_t kPieces = 64;

struct CellBox {
  I64 x0, x1, y0, y1;
};

CellBox cell_box_of(const PlanSegment& s) {
  return CellBox{
      PlanHitGrid::cell_of(lo_of(s.a[0], s.b[0])), PlanHitGrid::cell_of(hi_of(s.a[0], s.b[0])),
      PlanHitGrid::cell_of(lo_of(s.a[1], s.b[1])), PlanHitGrid::cell_of(hi_of(s.a[1], s.b[1]))};
}

using CellLists = std::unordered_map<PlanCell, std::vector<std::uint32_t>, PlanCellHash>;

}  // namespace

// What the lines [from, to) give the grid: their element runs, oversized
// lines and each cell's items, all in line order.
struct PlanHitGrid::Piece {
  std::vector<ElementRun> runs;
  std::vector<std::uint32_t> oversized;
  std::vector<PlanSegment> oversized_lines;
  CellLists lists;
  std::uint64_t entries = 0;

  void add(std::span<const PlanSegment> segments, std::size_t from, std::size_t to) {
    // A plan's lines come element by element, so one line's cell is mostly
    // the one before's: the last cell met is tried first.
    PlanCell last{};
    std::vector<std::uint32_t>* last_list = nullptr;
    for (std::size_t k = from; k < to; ++k) {
      const auto i = static_cast<std::uint32_t>(k);
      const PlanSegment& s = segments[k];
      if (runs.empty() || runs.back().element != s.element)
        runs.push_back({s.element, i, i + 1});
      else
        runs.back().end = i + 1;
      const CellBox b = cell_box_of(s);
      if (range_cells(b.x0, b.x1, b.y0, b.y1) > kMaxCellsPerItem) {
        oversized.push_back(i);
        oversized_lines.push_back(s);
        continue;
      }
      each_cell(b.x0, b.x1, b.y0, b.y1, [&](const PlanCell& c) {
        if (!last_list || !(c == last)) last = c, last_list = &lists[c];
        last_list->push_back(i);
        ++entries;
      });
    }
  }
};

PlanHitGrid PlanHitGrid::build(std::span<const PlanSegment> segments) {
  PlanHitGrid grid;
  const std::size_t count =
      std::min<std::size_t>(segments.size(), std::numeric_limits<std::uint32_t>::max());
  grid.item_count_ = count;
  // The lines in pieces, each gathered on its own (on the pool for a large
  // plan), then joined in line order: the grid is the same however many
  // pieces it was built in.
  const std::size_t pieces = count < kBuiltOnThePool ? 1 : kPieces;
  std::vector<Piece> parts(pieces);
  const auto bound = [&](std::size_t p) { return count * p / pieces; };
  if (pieces == 1)
    parts[0].add(segments, 0, count);
  else
    tbb::parallel_for(std::size_t{0}, pieces,
                      [&](std::size_t p) { parts[p].add(segments, bound(p), bound(p + 1)); });
  std::uint64_t entries = 0;
  for (Piece& part : parts) {
    entries += part.entries;
    for (const ElementRun& run : part.runs)
      // A run cut where the pieces meet is one run.
      if (!grid.element_runs_.empty() && grid.element_runs_.back().element == run.element &&
          grid.element_runs_.back().end == run.first)
        grid.element_runs_.back().end = run.end;
      else
        grid.element_runs_.push_back(run);
    std::vector<ElementRun>{}.swap(part.runs);
    grid.oversized_.insert(grid.oversized_.end(), part.oversized.begin(), part.oversized.end());
    grid.oversized_lines_.insert(grid.oversized_lines_.end(), part.oversized_lines.begin(),
                                 part.oversized_lines.end());
  }
  // The cells in order with their lists laid end to end, each piece's
  // after the pieces before, each freed as it is copied.
  for (const Piece& part : parts)
    for (const auto& [cell, items] : part.lists) grid.cell_keys_.push_back(cell);
  std::sort(grid.cell_keys_.begin(), grid.cell_keys_.end(), cell_before);
  grid.cell_keys_.erase(std::unique(grid.cell_keys_.begin(), grid.cell_keys_.end()),
                        grid.cell_keys_.end());
  grid.cell_keys_.shrink_to_fit();
  grid.cell_starts_.reserve(grid.cell_keys_.size() + 1);
  grid.cell_starts_.push_back(0);
  for (const PlanCell& c : grid.cell_keys_) {
    std::uint64_t size = 0;
    for (const Piece& part : parts)
      if (const auto it = part.lists.find(c); it != part.lists.end()) size += it->second.size();
    grid.cell_starts_.push_back(grid.cell_starts_.back() + size);
  }
  grid.cell_items_.resize(entries);
  const auto fill_cell = [&](std::size_t cell) {
    auto at = grid.cell_items_.begin() + std::ptrdiff_t(grid.cell_starts_[cell]);
    for (Piece& part : parts)
      if (const auto it = part.lists.find(grid.cell_keys_[cell]); it != part.lists.end()) {
        at = std::copy(it->second.begin(), it->second.end(), at);
        std::vector<std::uint32_t>{}.swap(it->second);
      }
  };
  if (pieces == 1)
    for (std::size_t cell = 0; cell < grid.cell_keys_.size(); ++cell) fill_cell(cell);
  else
    tbb::parallel_for(std::size_t{0}, grid.cell_keys_.size(), fill_cell);
  std::sort(grid.element_runs_.begin(), grid.element_runs_.end(),
            [](const ElementRun& a, const ElementRun& b) {
              return a.element != b.element ? a.element < b.element : a.first < b.first;
            });
  grid.element_runs_.shrink_to_fit();
  return grid;
}

std::span<const std::uint32_t> PlanHitGrid::cell_items(std::size_t cell) const {
  return std::span<const std::uint32_t>(cell_items_)
      .subspan(cell_starts_[cell], cell_starts_[cell + 1] - cell_starts_[cell]);
}

template <class F>
void PlanHitGrid::for_cells(I64 x0, I64 x1, I64 y0, I64 y1, F&& f) const {
  if (cell_keys_.empty() || x1 < x0 || y1 < y0) return;
  const auto begin = cell_keys_.begin(), end = cell_keys_.end();
  const auto at = [&](auto it) { return static_cast<std::size_t>(it - begin); };
  const auto columns = static_cast<unsigned __int128>(static_cast<__int128>(x1) - x0 + 1);
  if (columns <= cell_keys_.size()) {
    // Few columns: each one's cells in [y0, y1] lie together.
    for (I64 x = x0;; ++x) {
      for (auto it = std::lower_bound(begin, end, PlanCell{x, y0}, cell_before);
           it != end && it->x == x && it->y <= y1; ++it)
        f(cell_items(at(it)));
      if (x == x1) break;
    }
    return;
  }
  // More columns than stored cells: the stored cells of those columns.
  for (auto it = std::lower_bound(begin, end, PlanCell{x0, kMin}, cell_before);
       it != end && it->x <= x1; ++it)
    if (it->y >= y0 && it->y <= y1) f(cell_items(at(it)));
}

template <class F>
void PlanHitGrid::for_element(std::int64_t element, F&& f) const {
  const auto first =
      std::lower_bound(element_runs_.begin(), element_runs_.end(), element,
                       [](const ElementRun& r, std::int64_t id) { return r.element < id; });
  for (auto it = first; it != element_runs_.end() && it->element == element; ++it)
    for (std::uint32_t i = it->first; i != it->end; ++i) f(i);
}

std::vector<std::uint32_t> PlanHitGrid::candidates_near(double x, double y, double r) const {
  std::vector<std::uint32_t> out;
  if (!(r >= 0)) return out;
  const I64 rc = saturate(std::ceil(r / kCellSize));
  const I64 cx = cell_of(x), cy = cell_of(y);
  for_cells(add_sat(cx, -rc), add_sat(cx, rc), add_sat(cy, -rc), add_sat(cy, rc),
            [&](std::span<const std::uint32_t> items) {
              out.insert(out.end(), items.begin(), items.end());
            });
  for (std::size_t k = 0; k < oversized_.size(); ++k)
    if (box_near(oversized_lines_[k], x, y, r)) out.push_back(oversized_[k]);
  // A line crossing several cells comes once from each. Many items are put
  // in order by marking them in a bitmap of all items and reading it back:
  // sorting them was most of a snap on a busy plan.
  const std::size_t words = (item_count_ + 63) / 64;
  if (out.size() < 64 || out.size() < words / 4) {
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  std::vector<std::uint64_t> seen(words, 0);
  for (const std::uint32_t i : out) seen[i / 64] |= std::uint64_t{1} << (i % 64);
  out.clear();
  for (std::size_t w = 0; w < words; ++w)
    for (std::uint64_t bits = seen[w]; bits != 0; bits &= bits - 1)
      out.push_back(static_cast<std::uint32_t>(64 * w + std::countr_zero(bits)));
  return out;
}

std::vector<std::int64_t> PlanHitGrid::items_near(std::span<const PlanSegment> segments, double x,
                                                  double y, double r,
                                                  const ElementIdSet& excluded) const {
  std::vector<std::int64_t> out;
  if (!(r >= 0)) return out;
  std::unordered_map<std::int64_t, double> best;
  const auto consider = [&](std::uint32_t i) {
    if (i >= segments.size()) return;
    const PlanSegment& s = segments[i];
    if (!excluded.empty() && excluded.contains(s.element)) return;
    if (clearly_beyond(s, x, y, s.cut == kCutLine ? r * 1.25 : r)) return;
    double d = point_segment_distance(x, y, s);
    if (s.cut == kCutLine) d -= r * 0.25;
    if (!(d <= r)) return;
    const auto [it, fresh] = best.try_emplace(s.element, d);
    if (!fresh) it->second = std::min(it->second, d);
  };
  const I64 rc = saturate(std::ceil(r / kCellSize));
  const I64 cx = cell_of(x), cy = cell_of(y);
  for_cells(add_sat(cx, -rc), add_sat(cx, rc), add_sat(cy, -rc), add_sat(cy, rc),
            [&](std::span<const std::uint32_t> items) {
              for (const std::uint32_t i : items) consider(i);
            });
  for (const std::uint32_t i : oversized_)
    if (i < segments.size() && box_near(segments[i], x, y, r * 1.25)) consider(i);

  std::vector<std::pair<double, std::int64_t>> ranked;
  ranked.reserve(best.size());
  for (const auto& [id, d] : best) ranked.emplace_back(d, id);
  std::sort(ranked.begin(), ranked.end());
  out.reserve(ranked.size());
  for (const auto& [d, id] : ranked) out.push_back(id);
  return out;
}

std::optional<std::int64_t> PlanHitGrid::nearest_element(std::span<const PlanSegment> segments,
                                                         double x, double y, double r,
                                                         const ElementIdSet& excluded) const {
  const auto near = items_near(segments, x, y, r, excluded);
  if (near.empty()) return std::nullopt;
  return near.front();
}

std::set<std::int64_t> PlanHitGrid::elements_in_rect(std::span<const PlanSegment> segments,
                                                     double min_x, double min_y, double max_x,
                                                     double max_y, bool enclosed,
                                                     const ElementIdSet& excluded) const {
  std::set<std::int64_t> result;
  const auto consider = [&](std::uint32_t i) {
    if (i >= segments.size()) return;
    const PlanSegment& s = segments[i];
    if (!excluded.empty() && excluded.contains(s.element)) return;
    if (result.contains(s.element) || has_nan(s)) return;
    if (clips_rect(s, min_x, min_y, max_x, max_y)) result.insert(s.element);
  };
  const I64 x0 = cell_of(min_x), x1 = cell_of(max_x), y0 = cell_of(min_y), y1 = cell_of(max_y);
  if (range_cells(x0, x1, y0, y1) > kMaxRectCells) {
    for (const ElementRun& run : element_runs_)
      for (std::uint32_t i = run.first; i != run.end; ++i) consider(i);
  } else {
    for_cells(x0, x1, y0, y1, [&](std::span<const std::uint32_t> items) {
      for (const std::uint32_t i : items) consider(i);
    });
    // Long lines are in no cell; they may still cross the rectangle.
    for (const std::uint32_t i : oversized_) consider(i);
  }
  if (!enclosed) return result;
  std::erase_if(result, [&](std::int64_t id) {
    bool held = false, outside = false;
    for_element(id, [&](std::uint32_t i) {
      held = true;
      if (i >= segments.size()) return;
      if (!inside_rect(segments[i].a, min_x, min_y, max_x, max_y) ||
          !inside_rect(segments[i].b, min_x, min_y, max_x, max_y))
        outside = true;
    });
    // An element the grid holds no line of is not known to lie inside.
    return !held || outside;
  });
  return result;
}

}  // namespace dorvek
