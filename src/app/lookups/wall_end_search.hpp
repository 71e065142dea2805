#pragma once

// Finding the wall end that a point touches, for wall joins and the MCP wall
// tools. Ends closer than 1 mm in plan count as touching.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace dorvek {

// 1 mm in feet: the distance within which two wall ends touch.
inline constexpr double kWallEndTouchFeet = 0.0032808398950131233;

// A wall as the search sees it: its two end points (x, y, z in feet).
struct WallEnds {
  std::array<std::array<double, 3>, 2> points{};
};

// One end of one wall: `end_index` 0 is the first point, 1 the second.
struct WallEndRef {
  std::size_t wall_index = 0;
  std::size_t end_index = 0;
  friend bool operator==(const WallEndRef&, const WallEndRef&) = default;
};

// The point looked for and the wall it belongs to (its own ends never match).
struct WallEndQuery {
  double x = 0;
  double y = 0;
  std::size_t wall_index = 0;
};

// The candidates of one search: a first list, an optional list the search
// owns (moved out of it once the walk reaches it) and a last list, walked in
// that order. The search remembers where it stopped, so the next call goes on
// after the last hit.
class WallEndSearch {
 public:
  WallEndSearch(std::span<const WallEndRef> first, std::optional<std::vector<WallEndRef>> owned,
                std::span<const WallEndRef> last);

  // The next candidate, or none when all lists are walked. `from_last` tells
  // whether it came from the last list.
  std::optional<WallEndRef> next(bool& from_last);

 private:
  std::span<const WallEndRef> first_;
  std::optional<std::vector<WallEndRef>> owned_;
  std::vector<WallEndRef> taken_;
  std::span<const WallEndRef> last_;
  int stage_ = 0;
  std::size_t at_ = 0;
};

// The next candidate end of another wall within kWallEndTouchFeet of the
// query point in plan. A candidate of the first two lists that names no wall
// or end is passed over; in the last list (built by the editor from the same
// walls) it breaks an invariant and stops the program.
std::optional<WallEndRef> find_wall_end_near(WallEndSearch& search, const WallEndQuery& query,
                                             std::span<const WallEnds> walls);

// A cell of the spatial hash of wall ends.
struct WallEndCell {
  std::int64_t first = 0;
  std::int64_t second = 0;
  friend bool operator==(const WallEndCell&, const WallEndCell&) = default;
};

struct WallEndCellHash {
  std::size_t operator()(const WallEndCell& cell) const;
};

using WallEndHash = std::unordered_map<WallEndCell, std::vector<WallEndRef>, WallEndCellHash>;

// Searches one row of cells around `query_cell`: the row at `row_offset`,
// the columns at `column_from` ..= `column_to` in ascending order (offsets
// added with saturation at the 64-bit limits); the first hit of
// find_wall_end_near over a present cell's ends. The caller walks the rows.
std::optional<WallEndRef> find_wall_end_in_cells(WallEndCell query_cell, std::int64_t row_offset,
                                                 std::int64_t column_from, std::int64_t column_to,
                                                 const WallEndHash& hash, const WallEndQuery& query,
                                                 std::span<const WallEnds> walls);

}  // namespace dorvek
