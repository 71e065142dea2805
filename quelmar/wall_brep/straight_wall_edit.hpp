#pragma once

// The record edits that move a straight wall's end points and change its
// height natively: the driving line, the height parameter and the sketch
// planes in the wall's element record (edit kind 1), the boundary
// representation of its graphics record stretched onto the new wall
// (kind 2), and the bounding box its header points to (kind 0). The write-
// back engine applies a wall's records in that order; the three share
// cells through which each hands the next what it read: the old line and
// the height from the element record, the box of the re-meshed solid from
// the graphics record. All three carry one label, so a refusal of any
// leaves the file as it was.
//
// Lengths are feet; the new line runs from `p1` to `p2` in plan, at `p1`'s z.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/wall_brep/wall_brep_rebuild.hpp"
#include "quelmar/wall_csg/straight_wall_line.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

inline constexpr std::int64_t kWallUnconnectedHeightParam = -1001101;
inline constexpr std::int64_t kWallUserHeightParam = -1001105;  // WALL_USER_HEIGHT_PARAM

// 0.1 m: how far a sketch plane stands off the wall line when the record
// shows no offset of its own.
inline constexpr double kDefaultSketchPlaneOffset = 0.32808398950131235;

struct WallCurveRequest {
  std::int64_t wall_id = 0;
  std::array<double, 3> start{};      // new start (x, y, z)
  std::array<double, 2> direction{};  // unit, in plan
  double length = 0;
  std::optional<double> height;  // none keeps the wall's height
  // The solid's new bottom, for the level constraint edits that compute it;
  // none moves the bottom by as much as the line's z moves, so a wall's base
  // offset survives a move.
  std::optional<double> base_elevation;
  // A plain box solid (level constraint edits), or a box with its ends
  // anywhere along the line (the source of a copy).
  WallSolidDemand solid = WallSolidDemand::Any;
};

// What one edit leaves for the next.
struct WallEditCells {
  std::optional<StraightWallLine> axis;  // the line before the edit
  double axis_z = 0;                     // its z
  double height = 0;
  std::optional<std::array<double, 6>> box;  // min x, y, z, max x, y, z
};
using WallEditCellsPtr = std::shared_ptr<WallEditCells>;

// The request for the line from `p1` to `p2`; "wall endpoints must be finite
// and apart" for a non-finite point or ends closer than 1e-6 ft in plan,
// "wall height must be finite and positive" for a NaN, infinite or negative
// height (0 keeps the stored one).
std::expected<WallCurveRequest, std::string> wall_curve_request(std::int64_t wall_id,
                                                                const std::array<double, 3>& p1,
                                                                const std::array<double, 3>& p2,
                                                                std::optional<double> height);

// The element record: driving line, height, sketch planes. A height is
// refused ("wall height is set by its top constraint") for a wall whose top
// is bound to a level.
NumbersOrRefusal rewrite_wall_curve(const WallCurveRequest& request, WallEditCells& cells,
                                    const ClassTable& table, DecodedRecord& record);
// The graphics record: its boundary representation stretched onto the new
// wall. Without a requested height the solid keeps its own: the stored
// height parameter is not what a wall attached to or constrained by a level
// stands to.
NumbersOrRefusal rebuild_wall_geometry(const WallCurveRequest& request, WallEditCells& cells,
                                       const ClassTable& table, DecodedRecord& record);
// The header record: the box the rebuilt solid has.
NumbersOrRefusal write_wall_box(const WallEditCells& cells, DecodedRecord& record);

// The three edits, in the order they run, under `label`. A request that
// cannot be built gives one edit refusing with its reason.
std::vector<RecordEdit> modify_wall_record_edits(std::int64_t wall_id, const std::string& label,
                                                 const std::array<double, 3>& p1,
                                                 const std::array<double, 3>& p2,
                                                 std::optional<double> height);

// A copy of the wall on the line from `p1` to `p2` as element `new_id`: the
// three edits above run on copies of the source's records, each after the
// source id is renewed throughout them (a copy that would still name its
// source is refused). The copy drops its source's end joins and demands a
// box solid, whose ends may lie past or short of the source's line
// (`detach_copied_wall_joins`, `WallSolidDemand::BoxAnyEnds`).
// `wrap`, when given, changes the three edits before they become the copy's
// (the journal wraps them in the wall's level constraints there).
std::vector<RecordEdit> copy_wall_record_edits(
    std::int64_t source_id, std::int64_t new_id, const std::string& label,
    const std::array<double, 3>& p1, const std::array<double, 3>& p2, std::optional<double> height,
    const std::function<void(std::vector<RecordEdit>&)>& wrap = nullptr);

}  // namespace quelmar
