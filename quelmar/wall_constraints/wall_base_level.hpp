#pragma once

// The record edits of the journal command that moves a straight wall's base
// constraint to another project level without moving the wall: the
// physical base elevation stays, the base offsets absorb the difference,
// the driving line is re-datumed on the new level, and the wall header's
// level-dependency list follows. Two edits under one label "set wall {}
// base level to {}": the first (edit kind 1) changes the wall's element
// record and leaves in a shared cell what the second (edit kind 0) needs to
// rebind the header record. The write-back engine applies them in that
// order; either refusal rejects the label and leaves the file as it was.
//
// The write-back engine's edit translation knows the two bodies as
// `change_wall_base_constraint` (set_wall_base_level below) and
// `update_wall_header_levels` (rebind_wall_base_level); these are the only
// implementations.
//
// Lengths are feet. The requested endpoints are the wall's driving line as
// the editor has it, (x0, y0, z0, x1, y1, z1); z0 is its physical base.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/native_records/native_levels.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// The project's levels with their elevations (`collect_level_datum_records`),
// shared by the edits of one command; a level is found by its id, first match.
using ProjectLevels = std::shared_ptr<const std::vector<LevelElevation>>;

using WallEndpoints = std::array<double, 6>;  // x0, y0, z0, x1, y1, z1

inline constexpr std::int64_t kWallBaseOffsetParam = -1001108;  // WALL_BASE_OFFSET
inline constexpr std::int64_t kWallComputedOffsetParam = -1001111;
inline constexpr std::int64_t kWallBottomAttachedParam = -1001118;  // WALL_BOTTOM_IS_ATTACHED
inline constexpr std::int64_t kWallTopAttachedParam = -1001117;     // WALL_TOP_IS_ATTACHED

// What the element edit found, for the header edit.
struct WallBaseBinding {
  std::int64_t old_base = 0, top = -1, new_base = 0;
};
using WallBaseBindingCell = std::shared_ptr<std::optional<WallBaseBinding>>;

// The check every level-constraint edit makes first: finite horizontal
// endpoints, a wall that is neither pinned nor attached, and a driving line
// whose plan ends are the requested ones (within 1e-5). The position of the
// driving curve, or the refusal; `operation` words the attachment refusal
// ("base constraint", "base offset", "top constraint").
std::expected<std::uint64_t, std::string> locate_constrained_wall_line(const DecodedRecord& record,
                                                                       const WallEndpoints& ends,
                                                                       std::string_view operation);

// The element edit: moves "m_assocLevelId", both base offsets, the driving
// line's elevation and the base-constraint parameter to `new_level`.
NumbersOrRefusal set_wall_base_level(const std::vector<LevelElevation>& levels,
                                     WallBaseBindingCell& cell, std::int64_t wall_id,
                                     const WallEndpoints& ends, std::int64_t new_level,
                                     const ClassTable& table, DecodedRecord& record);

// The header edit: the header's "m_deletion" list references the new base
// (and keeps the old one only when it is also the top).
NumbersOrRefusal rebind_wall_base_level(const WallBaseBindingCell& cell, DecodedRecord& record);

// Makes an ascending list of element-id values reference `level`: a copy of
// `entry` naming it, inserted before the first greater id, unless some entry
// names it already.
std::expected<void, std::string> insert_level_dependency(ListItems& list, const ArchiveValue& entry,
                                                         std::int64_t level);

// The two edits of the command, in the order they must run.
std::vector<RecordEdit> wall_base_level_edits(std::int64_t wall_id, std::int64_t level_id,
                                              const WallEndpoints& ends, ProjectLevels levels);

}  // namespace quelmar
