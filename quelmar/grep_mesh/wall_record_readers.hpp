#pragma once

// What the element information of walls, roofs and floors reads from their
// decoded records beyond plain fields: the elements joined at a wall's two
// ends, whether a wall is one straight wall standing on its own (which the
// editor can then edit natively), and the room-bounding state of a roof or
// floor that does not store it as a parameter. Read-only; a record of an
// unexpected shape gives none (or the refusal text), never an error.

#include <array>
#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/nested_field_read.hpp"
#include "quelmar/grep_mesh/element_info.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

class NamedFieldIndex;
struct WallLineFields;

// What the wall readers (these and the information's wall axis) read below
// a wall's root: its curve driver's joins, alignments and curve, and the
// line that curve is, which lies a pointer further down: it is reached
// through the driver as well, and told by the fields of a line it alone
// declares among a wall's objects. Its origin is read from the same object;
// named here, it would keep the values of every face plane too.
inline constexpr std::string_view kCurveDriverField = "m_pCurveDriver";
inline constexpr NestedFieldRead kWallNestedReads[] = {
    {kCurveDriverField, "m_pCrv"},      {kCurveDriverField, "m_controlJoinsSet"},
    {kCurveDriverField, "m_sideJoins"}, {kCurveDriverField, "m_sideAlignments"},
    {kCurveDriverField, "m_midParams"}, {kCurveDriverField, "m_dirVec"},
    {kCurveDriverField, "m_endParams"}};

// Sorted, without duplicates: the elements joined at the wall's start and
// at its end. None when the wall's own id, its single curve driver, the
// driver's join set or one of the set's entries cannot be read.
using WallEndJoins = WallEndNeighbors;
std::optional<WallEndJoins> wall_join_partners_by_end(const DecodedRecord& record);
// The same, given where the root's `m_pCurveDriver` leads as
// `single_pointer_target_named` finds it: the element information finds it
// once for every reader of the wall.
std::optional<WallEndJoins> wall_join_partners_by_end(const DecodedRecord& record,
                                                      std::optional<std::uint64_t> curve_driver);
// The same, given the wall's own id as the root's last `m_id` reads, for a
// reader that found it in its one pass over the root: looked up alone, it
// walked a root of hundreds of fields from the last to its first.
std::optional<WallEndJoins> wall_join_partners_by_end(const DecodedRecord& record,
                                                      std::optional<std::uint64_t> curve_driver,
                                                      std::optional<std::int64_t> own_id);
// The same, given the wall's line as `read_wall_line` reads it of the curve
// driver, which holds the driver's join set.
std::optional<WallEndJoins> wall_join_partners_by_end(const DecodedRecord& record,
                                                      const WallLineFields& line,
                                                      std::optional<std::int64_t> own_id);

// A wall's driving line as the information's axis and the straight-wall
// test both read it: the one decoded target of its curve driver's `m_pCrv`
// and, when that is a "GLine", the line's origin, direction and end
// parameters as stored (each reader judges them its own way). Read once for
// a wall, where each reader found the line and its fields again. With them,
// the driver's last `m_controlJoinsSet`, `m_sideJoins`, `m_sideAlignments`
// and `m_midParams` (null where it has none), found in one walk of the
// driver's fields: the straight-wall test asks all four of every wall and
// the joins reader the first, each in a walk of the driver of its own.
struct WallLineFields {
  std::uint64_t driver = 0;
  std::uint64_t line = 0;
  bool gline = false;  // the fields below are read only for a "GLine"
  std::optional<std::array<double, 3>> origin;
  std::optional<std::array<double, 3>> direction;
  const ArchiveValue* end_params = nullptr;
  std::array<const ArchiveValue*, 4> driver_lists{};
};
// None when the driver is unknown or its `m_pCrv` leads to no single
// decoded object.
std::optional<WallLineFields> read_wall_line(const ClassTable& table, const DecodedRecord& record,
                                             std::optional<std::uint64_t> curve_driver);

// The positions of the wall's curve driver and of its line.
struct StraightWallParts {
  std::uint64_t driver = 0;
  std::uint64_t line = 0;
};

// One "SWall" or "VWall" on a finite horizontal unit-direction "GLine"
// (t0 < t1), with no joins, side joins, alignments, mid parameters,
// embedding, defining faces or host data. Otherwise the refusal: "missing
// wall driving line", "expected one independent straight wall without
// joins" or "expected a finite horizontal wall axis".
std::expected<StraightWallParts, std::string_view> independent_straight_wall(
    const ClassTable& table, const DecodedRecord& record);
// The same, given the curve driver as `wall_join_partners_by_end` takes it.
std::expected<StraightWallParts, std::string_view> independent_straight_wall(
    const ClassTable& table, const DecodedRecord& record,
    std::optional<std::uint64_t> curve_driver);
// The root fields that must be empty for it.
inline constexpr std::string_view kStraightWallRootNames[] = {"m_embeddedTo", "m_oDefiningFaceRefs",
                                                              "m_hostObjMiscData"};
// The same again, given the line `read_wall_line` reads of the record's
// curve driver (none where the record has no root), and the root's fields
// found in `root`: an index of the record's root over a set that holds every
// name of `kStraightWallRootNames`, for a reader that finds them and its own
// in one pass over a root of hundreds of fields (each looked up alone, an
// absent one was a walk of all of them) and reads the line for the axis too.
std::expected<StraightWallParts, std::string_view> independent_straight_wall(
    const ClassTable& table, const DecodedRecord& record, const std::optional<WallLineFields>& line,
    const NamedFieldIndex& root);
// Where each of `kStraightWallRootNames` lies in the set of an index, by its
// place there, for a reader whose set is merged when it is built.
using StraightWallPlaces = std::array<std::uint8_t, std::size(kStraightWallRootNames)>;
// The same, each name read at its place in `places`, which must be those of
// the names in `root`'s set (checked where checks are built).
std::expected<StraightWallParts, std::string_view> independent_straight_wall(
    const ClassTable& table, const DecodedRecord& record, const std::optional<WallLineFields>& line,
    const NamedFieldIndex& root, const StraightWallPlaces& places);

// The room-bounding state of a "Roof", "ProfileRoof" or "Floor" that stores
// no room-bounding parameter: its `m_roomBounding`, when its one analytical
// space-bounding cell agrees. None in every other case.
std::optional<bool> derived_room_bounding(const ClassTable& table, const DecodedRecord& record);

}  // namespace quelmar
