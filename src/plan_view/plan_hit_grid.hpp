#pragma once

// Which elements have linework near a point or inside a rectangle: picking,
// hovering, snapping and window selection on a plan all ask this of the
// level's segment list, which can run to hundreds of thousands of lines.
// The grid indexes the list once per rebuild in 1000 mm cells, plus an index
// by element. It does not own the list: a grid and the list it was built
// from are replaced together, and every query takes the list again (item
// numbers past its end are ignored). A large project's plan holds millions
// of lines, so the index is kept flat: the cells in order with their items
// in one list, and the elements as runs of consecutive items (an element's
// lines lie together in the list), not a list per cell and per element.
//
// Limits that keep every query bounded whatever the input:
// - a segment whose cell box would cover more than 4096 cells (a diagonal
//   beyond about 64 × 64 m, or a line with an infinite end) is kept apart in
//   `oversized`; point queries test those lines one by one, so a long line
//   can still be picked and snapped to;
// - a query never walks more cells than the map holds: when the cell range
//   around the point or of the rectangle is larger (a huge radius from a
//   zoom near zero, a huge rectangle), it walks the map's entries instead;
// - negative and not-a-number radii find nothing.

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "src/plan_view/plan_segment.hpp"

namespace dorvek {

using ElementIdSet = std::unordered_set<std::int64_t>;

struct PlanCell {
  std::int64_t x = 0, y = 0;
  friend bool operator==(const PlanCell&, const PlanCell&) = default;
};
struct PlanCellHash {
  std::size_t operator()(const PlanCell& c) const;
};

class PlanHitGrid {
 public:
  static constexpr double kCellSize = 1000.0;  // mm
  static constexpr std::uint64_t kMaxCellsPerItem = 4096;
  // Rectangle queries over more cells scan the element index instead.
  static constexpr std::uint64_t kMaxRectCells = 250000;

  static PlanHitGrid build(std::span<const PlanSegment> segments);

  // Item numbers of the cells within ceil(r / cell) of the point's cell, and
  // of the oversized lines whose box comes within r of the point; ascending,
  // without repeats; no distance test.
  std::vector<std::uint32_t> candidates_near(double x, double y, double r) const;
  // Elements of the segments within r of the point, nearest first (ties by
  // ascending id), each once. Cut lines count as near up to 1.25 r and win
  // over projected edges at equal distance.
  std::vector<std::int64_t> items_near(std::span<const PlanSegment> segments, double x, double y,
                                       double r, const ElementIdSet& excluded) const;
  std::optional<std::int64_t> nearest_element(std::span<const PlanSegment> segments, double x,
                                              double y, double r,
                                              const ElementIdSet& excluded) const;
  // Elements with a segment meeting the rectangle (crossing selection), or,
  // with `enclosed`, only those whose segments all lie inside it, bounds
  // included (window selection). Ascending.
  std::set<std::int64_t> elements_in_rect(std::span<const PlanSegment> segments, double min_x,
                                          double min_y, double max_x, double max_y, bool enclosed,
                                          const ElementIdSet& excluded) const;

  const std::vector<std::uint32_t>& oversized() const { return oversized_; }
  std::size_t cell_count() const { return cell_keys_.size(); }
  // The cell of a coordinate: floor(v / 1000) saturated to 64 bits, 0 for NaN.
  static std::int64_t cell_of(double v);

 private:
  // Calls f(items) for every stored cell in [x0, x1] × [y0, y1]: column by
  // column, or along the stored cells of the range's columns, whichever
  // is fewer.
  template <class F>
  void for_cells(std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1, F&& f) const;
  std::span<const std::uint32_t> cell_items(std::size_t cell) const;
  // Calls f(item) for every item of the element, ascending.
  template <class F>
  void for_element(std::int64_t element, F&& f) const;

  // Consecutive items [first, end) of one element.
  struct ElementRun {
    std::int64_t element = 0;
    std::uint32_t first = 0, end = 0;
  };
  // What one piece of the lines gives the grid while it is built.
  struct Piece;

  std::size_t item_count_ = 0;  // items are numbered below it
  std::vector<std::uint32_t> oversized_;
  std::vector<PlanSegment> oversized_lines_;  // their copies, for candidates_near
  std::vector<PlanCell> cell_keys_;           // ascending by x, then y
  // Cell k's items are cell_items_[cell_starts_[k], cell_starts_[k + 1]),
  // ascending.
  std::vector<std::uint64_t> cell_starts_;
  std::vector<std::uint32_t> cell_items_;
  std::vector<ElementRun> element_runs_;  // ascending by element, then first
};

// The length of (x, y) without intermediate overflow or underflow.
// std::hypot gives that for every input but is a library call several
// times slower than a square root, and a pick or a snap measures thousands
// of lines: inside plan coordinates' range the sum of squares is exact to
// the last bit or so, and only outside it does std::hypot have to step in.
inline double plan_length(double x, double y) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  if (ax < 1e150 && ay < 1e150 && (ax > 1e-150 || ay > 1e-150 || (ax == 0 && ay == 0)))
    return std::sqrt(x * x + y * y);
  return std::hypot(x, y);  // huge, tiny or not a number
}

// Distance from a point to a segment, measured without intermediate
// overflow; a zero-length segment is measured as a point.
double point_segment_distance(double px, double py, const PlanSegment& s);

}  // namespace dorvek
