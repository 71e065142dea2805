#pragma once

// What a family instance contributes to a model group placement: its type,
// level, design option, phases and placement, and whether it already belongs
// to a group. A new placement is accepted only when each selected instance
// stands to the donor's member of the same slot exactly as the donor's first
// member stands to the first selected one; the slots are what is compared.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

class RvtFile;
struct RecordLocations;

struct GroupSlot {
  bool grouped = false;       // exactly one membership cell naming a real group
  std::int64_t group_id = 0;  // that group (0 when not grouped)
  std::int64_t symbol_id = 0;
  std::int64_t level_id = 0;
  std::int64_t design_option_id = 0;
  std::int64_t created_phase_id = 0;
  std::int64_t demolished_phase_id = 0;
  std::array<double, 9> rotation{};  // the placement's 3 × 3 numbers, as stored
  std::array<double, 3> origin{};    // feet

  friend bool operator==(const GroupSlot&, const GroupSlot&) = default;
};

// The slot of the element record of family instance `id`; none unless the
// record is the project's own "FamilyInstance" with that id, decoded without
// a problem, with a type, level, design option and phases and a placement of
// 9 + 3 numbers. With `expect_free` the instance must moreover stand on its
// own: no host, owner, super-instance, unplaced owner or owning view, no
// explicit or extra hosts nor references, not pinned, not in an array.
std::optional<GroupSlot> read_group_slot(const DecodedRecord& record, const ClassTable& table,
                                         std::int64_t id, bool expect_free);

// The slots of the `wanted` ids the file's element records yield, the free
// conditions asked of every id but `definition_members` (which the group
// type's definition holds). The scan stops once every wanted id has one; a
// later record of an id replaces an earlier one. Read errors pass through.
// With `located`, the whole record locations of the file, only the segments
// of the wanted element records are inflated, where each wanted id has its
// one element record there (otherwise every partition is scanned as
// without them).
RvtResult<std::map<std::int64_t, GroupSlot>> read_group_slots(
    const RvtFile& file, const std::set<std::int64_t>& wanted,
    const std::set<std::int64_t>& definition_members, const RecordLocations* located = nullptr);

}  // namespace quelmar
