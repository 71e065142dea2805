#pragma once

// Where the axes of straight walls meet in plan: at an end of either (an L
// or a T) or away from both ends (a crossing). Revit keeps its joins only
// where the walls it joined still meet as they did; these are the meetings
// the editor checks after moving walls, and the ones the join graph asks
// Revit to restore.
//
// Walls are swept in order of their smaller x, so a wall is only paired
// with those that start before it ends in x: near linear for walls spread
// over a plan. Tolerances in feet: 1e-5 for positions and heights, 1e-7 for
// the cross product of two unit directions (parallel walls never meet here,
// even when they overlap).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "src/model/edits/edit_predicates.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// One meeting of two walls of the caller's list: their indexes, `first`
// before `second` in sweep order, and the end of each at the meeting: 0 its
// start, 1 its end, none when the axes cross away from that wall's ends.
struct WallCrossing {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  std::optional<std::uint8_t> first_end;
  std::optional<std::uint8_t> second_end;
  friend bool operator==(const WallCrossing&, const WallCrossing&) = default;
};

// The joins a Revit file records: wall id -> the walls joined to it.
using NativeWallJoins = std::map<ElementId, std::set<ElementId>>;

// Counts every meeting of two walls of one level and one base height in
// `crossings` and appends those the file does not record as a join of the
// first wall with the second, in sweep order.
void find_unjoined_wall_crossings(std::span<const StraightWallAxis> walls,
                                  const NativeWallJoins& joins, std::uint32_t& crossings,
                                  std::vector<WallCrossing>& out);

// Where the file last held a wall's axis: the table recorded by the last
// save when it has the wall, else the wall's line as the document was read.
// True when a wall of some meeting pair stands elsewhere (by more than
// 1e-5 ft in a coordinate) or the file holds no straight axis for it.
bool crossing_walls_changed(std::span<const StraightWallAxis> walls, const Model& model,
                            const std::map<ElementId, std::array<Point3d, 2>>& saved_axes);

}  // namespace dorvek
