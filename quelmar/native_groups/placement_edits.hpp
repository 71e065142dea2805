#pragma once

// The record edits of one new model group placement: the donor placement's
// three records copied under the new group's id and moved by the placement
// offset, each selected family instance made a member of the new placement
// (a group membership cell naming it), and the new placement listed among
// the deletion dependants of its members and of its group type. Each edit
// refuses with a message rather than write a record it does not fully
// understand: the placement is then refused as a whole.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/base/refusable.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// (dx, dy, dz), feet.
using GroupOffset = std::array<double, 3>;
// (donor member, selected element), slot by slot.
using MemberPairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

// A stored position (a list of exactly three doubles) moved by the offset:
// "expected a position triplet", "invalid position length", "invalid
// position coordinate" (not stored as a double), "non-finite position".
std::expected<void, std::string> translate_position(ArchiveValue* value, const GroupOffset& offset);

// Both corners of the box field `name` of `object` moved: "missing {name}"
// unless it holds exactly six numbers, or the box writer's text.
std::expected<void, std::string> translate_box(Object& object, std::string_view name,
                                               const GroupOffset& offset);

// What the copy of one donor record needs to know.
struct GroupCopy {
  MemberPairs pairs;
  std::int64_t donor_id = 0;
  std::int64_t new_group_id = 0;
  GroupOffset offset{};
  std::size_t member_count = 0;  // the donor's members
  std::uint8_t record_kind = 0;  // 0 header, 1 element, 2 graphics
};

// A copy of the donor's record of `copy.record_kind`, renewed and moved: the
// donor's id becomes the new group's, each donor member the selected
// element of its slot, and every reference plane, outline, graphics box,
// instance placement and group transform moves by the offset. Refusals:
// "unsupported donor object {class}" for a class this copy does not know,
// "donor has exclusions or instance-specific references", "missing {field}",
// "donor placement is out of date" (the group's transform differs from the
// one it had before), "donor graphics or reference planes differ from the
// observed model group layout" (the element record does not hold 3 planes
// and one group transform, or the graphics record not one placement per
// member), those of `translate_position` and `translate_box`, and the id
// renewal's.
NumbersOrRefusal copy_group_records(const ClassTable& table, DecodedRecord& record,
                                    const GroupCopy& copy);

// The free family instance `member_id` becomes a member of `new_group_id`:
// a new membership cell, first in its cell list, naming the group.
// Refusals: "member is already grouped", "member is not a free native
// family instance", "missing native element id", "member does not have a
// native cell list", "missing native group membership schema", "invalid
// member cell list". Changed: the cell list.
NumbersOrRefusal add_group_membership(const ClassTable& table, DecodedRecord& record,
                                      std::int64_t member_id, std::int64_t new_group_id);

// The header's deletion dependants gain `new_group_id`, in ascending id
// order. With `only_beside`, nothing changes unless that id is listed
// already. Refusals: "missing native deletion dependencies", "invalid native
// deletion dependencies", "invalid deletion list", "unexpected deletion
// ordering", "missing dependency id schema". Changed: the dependants object.
NumbersOrRefusal add_deletion_dependency(const ClassTable& table, DecodedRecord& record,
                                         std::int64_t new_group_id,
                                         std::optional<std::int64_t> only_beside);

// The edits, every one labelled `label`.
RecordEdit group_copy_edit(GroupCopy copy, std::string label);
RecordEdit group_membership_edit(std::int64_t member_id, std::int64_t new_group_id,
                                 std::string label);
RecordEdit deletion_dependency_edit(std::int64_t element_id, std::int64_t new_group_id,
                                    std::optional<std::int64_t> only_beside, std::string label);

}  // namespace quelmar
