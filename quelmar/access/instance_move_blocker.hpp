#pragma once

// Whether a family instance can be moved by rewriting its own transform
// alone. Revit derives the position of hosted, line-based, nested and
// grouped instances from something else, so moving only the instance would
// leave the model inconsistent. Both the geometry extraction (which lists
// the movable instances) and the write-back guard of a move ask this, so it
// sits below both.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quelmar/archive/nested_field_read.hpp"

namespace quelmar {

struct ClassTable;
struct DecodedRecord;
class NamedFieldIndex;

// The root's pointer to its one InstanceInfo, and the cells of a group or
// assembly membership, looked for in every object of the record: of a
// record whose root's class declares the pointer, as one whose class lacks
// it moves no instance whatever its cells say. So on a record decoded for
// these reads alone, such a root's cells hold no values, and its reason may
// be the last one ("instance without exactly one InstanceInfo") where the
// whole record gives the group's: only whether it moves, and the position
// of its InstanceInfo, are the whole record's there.
inline constexpr std::string_view kInstanceInfoField = "m_pInstanceInfo";
inline constexpr std::string_view kGroupCellsField = "m_cells";
inline constexpr NestedFieldRead kMoveBlockerNestedReads[] = {
    {{}, kGroupCellsField, kInstanceInfoField}};

// None when the instance can be moved natively; otherwise why not, one of
// "not a family instance", "hosted or line-based instance: moving it needs
// Revit", "nested component of another family instance: it moves with its
// parent", "member of a group or assembly: moving it alone would break the
// group", "instance without exactly one InstanceInfo" (tested in this
// order), or "empty record".
std::optional<std::string> instance_move_blocker(const ClassTable& table,
                                                 const DecodedRecord& record);
// The same reason as a kept text, for a reader that asks it of every
// family instance of a project and keeps none of them.
std::optional<std::string_view> instance_move_blocker_text(const ClassTable& table,
                                                           const DecodedRecord& record);
// The same, given the tag of "GroupMembership" in the table (none where the
// table lacks the class), which a reader that asks every instance of a file
// looks up once: a lookup by name hashes and compares the name each time.
std::optional<std::string_view> instance_move_blocker_text(
    const ClassTable& table, const DecodedRecord& record,
    std::optional<std::uint16_t> group_membership);

// The same reason, and for an instance with none the position of its one
// InstanceInfo, which the last test finds: a reader that places the
// instance reads its transform there, where it looked the root's pointer
// up once more. The position is set exactly when there is no reason, so a
// reader cannot take the root's (position 0) for the information's.
struct InstanceMoveCheck {
  std::optional<std::string_view> blocker;
  std::optional<std::uint64_t> instance_info = std::nullopt;
};
[[nodiscard]] InstanceMoveCheck check_instance_move(const ClassTable& table,
                                                    const DecodedRecord& record,
                                                    std::optional<std::uint16_t> group_membership);

// The root's fields the checks read, the pointer to the InstanceInfo last:
// the root's own group cells among them, as the root's walk for them was
// most of what the group test cost (the other objects that keep their
// values hold a few fields each).
inline constexpr std::string_view kInstanceMoveRootNames[] = {
    "m_instOrigin", "m_explicitHostIds", "m_refs",         "m_hostParam",     "m_pCurveDriver",
    "m_hostId",     "m_superInstanceId", kGroupCellsField, kInstanceInfoField};
// The same check, the root's fields found in `root`: an index of this
// record's root over a set that holds every name of `kInstanceMoveRootNames`,
// for a pass that indexes every root anyway (its walk of a root of hundreds
// of fields was most of what the check cost). An index over another record
// or object is a bug the check aborts on: it would read that one's fields.
[[nodiscard]] InstanceMoveCheck check_instance_move(const ClassTable& table,
                                                    const DecodedRecord& record,
                                                    std::optional<std::uint16_t> group_membership,
                                                    const NamedFieldIndex& root);

}  // namespace quelmar
