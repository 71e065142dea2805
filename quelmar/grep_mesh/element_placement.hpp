#pragma once

// Where an element stands, as its own record says: the height of a level's
// datum plane, and the position and plan angle of a family instance that
// the editor can move by rewriting its transform alone.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "quelmar/access/instance_move_blocker.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/nested_field_read.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

class NamedFieldIndex;

inline constexpr std::string_view kDatumSurfaceField = "m_pSurface";
inline constexpr std::string_view kSurfaceOriginField = "m_origin";
inline constexpr std::string_view kInstanceTransformField = "m_Trf";
// What the two read below the root, besides what `instance_move_blocker`
// reads.
inline constexpr NestedFieldRead kPlacementNestedReads[] = {
    {kDatumSurfaceField, kSurfaceOriginField}, {kInstanceInfoField, kInstanceTransformField}};

struct DatumElevation {
  double value_ft = 0;
  bool host = false;  // one of the project's own levels (no family or other owner)
};

// The z of the origin of the element's datum surface (first target of
// `m_pSurface`). `level_class`: the record is of class "Level" itself; only
// then can it be a host level.
std::optional<DatumElevation> datum_elevation(const DecodedRecord& record, bool level_class);

// x, y, z (feet) of the instance transform's origin and the plan angle
// (radians, −π..π) of `m_RefDir`, 0 when that is not a point. None when
// the instance cannot be moved natively or has no readable origin.
std::optional<std::array<double, 4>> movable_placement(const ClassTable& table,
                                                       const DecodedRecord& record);
// The same, given the tag of "GroupMembership" in the table, as
// `instance_move_blocker_text` takes it: for a pass that asks every
// instance.
std::optional<std::array<double, 4>> movable_placement(
    const ClassTable& table, const DecodedRecord& record,
    std::optional<std::uint16_t> group_membership);
// The root's fields the placement reads besides the move check's
// (`kInstanceMoveRootNames`).
inline constexpr std::string_view kPlacementRootNames[] = {"m_RefDir"};
// The same, the root's fields found in `root`: an index of the record's
// root over a set that holds every name of `kInstanceMoveRootNames` and
// `kPlacementRootNames`.
std::optional<std::array<double, 4>> movable_placement(
    const ClassTable& table, const DecodedRecord& record,
    std::optional<std::uint16_t> group_membership, const NamedFieldIndex& root);

}  // namespace quelmar
