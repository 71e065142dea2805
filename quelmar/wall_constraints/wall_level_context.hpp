#pragma once

// The record edits of the journal commands that change a straight wall's
// top constraint or its base elevation without moving it in plan: they keep
// the wall's level constraints, offsets and height consistent with the new
// geometry. A wrapper around the curve edit (element record, edit kind 1)
// decides the levels, the offsets and the height and writes them before the
// curve edit runs; the geometry edit (kind 2) rebuilds the solid as a plain
// box of that height on the physical base; a wrapper around the box edit
// (header record, kind 0) updates the header's level dependencies. All three
// share one label and one context cell, so a refusal of any leaves the file
// as it was.
//
// Lengths are feet. The requested endpoints are the wall's driving line as
// the editor has it, (x0, y0, z0, x1, y1, z1), z0 the physical base.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/wall_constraints/wall_base_level.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

inline constexpr std::int64_t kWallTopOffsetParam = -1001109;  // WALL_TOP_OFFSET

enum class WallLevelMode : std::uint8_t {
  DetachTop = 0,         // the top no longer bound to a level; the offset must be 0
  AttachTop = 1,         // the top bound to `level` at `value` ft
  ModifyWall = 2,        // a new line (modify or copy), with a new height when `level` is 1
  SetBaseElevation = 3,  // the physical base moves to z0 on the same base level
};

struct WallLevelRequest {
  WallLevelMode mode = WallLevelMode::DetachTop;
  // AttachTop: the requested top level; ModifyWall: 1 when `value` is a new
  // height (the top is then detached), else anything.
  std::int64_t level = -1;
  // DetachTop: the offset (0); AttachTop: the top offset; ModifyWall: the
  // new height.
  double value = 0;
  WallEndpoints ends{};
};

// What the element wrapper decided, for the geometry and header edits.
struct WallLevelContext {
  std::int64_t old_base = 0, new_base = 0, old_top = -1, new_top = -1;
  bool top_command = false;
  double base_level_elevation = 0;  // of the new base
  double physical_base = 0;
  double height = 0;
};
using WallLevelContextCell = std::shared_ptr<std::optional<WallLevelContext>>;

// A wall's height from its stored constraints: with the top unconnected (-1)
// the stored height (-1001101, else -1001105); otherwise the top level's
// elevation plus the top offset (0 when absent) minus `physical_base`.
std::expected<double, std::string> wall_height_from_constraints(
    std::int64_t top_level, const std::vector<LevelElevation>& levels,
    std::span<const ArchiveValue> double_params, double physical_base);

// The element-record wrapper: checks and rewrites the level fields, the
// parameters and the element-id parameters, stores the context, runs
// `curve_edit` and re-datums the driving line on the base level.
NumbersOrRefusal keep_wall_level_context(const std::vector<LevelElevation>& levels,
                                         const WallLevelRequest& request,
                                         WallLevelContextCell& cell, const RecordEditFn& curve_edit,
                                         const ClassTable& table, DecodedRecord& record);

// The header-record wrapper: for a top change, the header's "m_deletion"
// list drops the old top and references the new one; then `box_edit` runs.
NumbersOrRefusal keep_wall_header_levels(const WallLevelContextCell& cell,
                                         const RecordEditFn& box_edit, const ClassTable& table,
                                         DecodedRecord& record);

// Wraps the element (kind 1) and header (kind 0) edits of a modify or copy
// command in the two wrappers above (mode ModifyWall), so the wall's base
// level follows a line moved off its level and a new height detaches the
// top. Edits of other kinds stay as they are.
void keep_wall_constraints(std::vector<RecordEdit>& edits, ProjectLevels levels,
                           const WallLevelRequest& request);

// The levels in ascending elevation, ties by id: the order the base of a
// moved wall is chosen in (the file's own order is not sorted).
std::vector<LevelElevation> levels_by_elevation(std::vector<LevelElevation> levels);

// The three edits of one command under `label`, in the order they run.
std::vector<RecordEdit> wall_level_edits(std::int64_t wall_id, const std::string& label,
                                         const WallLevelRequest& request, ProjectLevels levels);

}  // namespace quelmar
