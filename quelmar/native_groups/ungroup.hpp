#pragma once

// Dissolving one placed model group of a project in its stored records: the
// members stay where they are and become free elements, the placement
// element goes, and every reference between the members, the group type and
// the placement is taken out. Only an independent placement (not a type's
// definition, not in an array, not nested) whose type has a definition of
// its own, with walls and family instances as members, is dissolved; the
// written project is read again to prove that exactly the placement left
// the element table and every other group reads back as it was.
//
// One commit: it detaches each member (its group membership cell and the
// placement in its deletion dependants) and the type, and deletes the
// placement, refusing while anything still refers to it as the commit
// writes the records. A refused detach is reported in place of the delete
// it then leaves referred to.

#include <cstdint>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/native_groups/project_groups.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// The project with group `group_id` dissolved. Refusals (MalformedData), in
// the order checked: "group {} has no verified project membership", "only
// an independent placement with a separate group definition can be
// ungrouped", the refused edits of either commit as "{label}: {reason}"
// joined with "; ", "ungroup verification changed unexpected project
// elements", "ungroup verification changed another group or a type".
// Errors of reading and committing pass through.
RvtResult<std::vector<std::uint8_t>> ungroup_model_group(std::vector<std::uint8_t> bytes,
                                                         std::int64_t group_id);
// The same on a project whose groups are read, with the reading of the
// written bytes its check made.
RvtResult<GroupedProject> ungroup_model_group(GroupedProject project, std::int64_t group_id);

// The member's element record loses its membership cell of the group:
// "invalid project member", "ungroup currently requires only wall or
// family-instance members", "a member participates in an array", "missing
// member back-reference", "invalid member back-reference", "missing member
// cell list", "invalid member cell list", "member cell pointer is not
// unique", and those of the object removal. Changed: the cell list.
NumbersOrRefusal detach_group_membership(const ClassTable& table, DecodedRecord& record,
                                         std::int64_t group_id, std::int64_t member_id);

// Every "ElementParents" object of a header record drops the group from its
// "m_deletion" list: "invalid ElementParents deletion list". Changed: the
// objects whose list got shorter (none when the group was not listed).
NumbersOrRefusal remove_deletion_dependency(const ClassTable& table, DecodedRecord& record,
                                            std::int64_t group_id);

// Accepts the placement's records for deletion: the header and graphics
// records as they are, the element record when it is the project's own
// "ElementGroup" with that id ("invalid group instance") that is not
// pinned and keeps no deleted, removed or excluded members nor references
// of other instances ("group has a pin, exclusions or dependent instance
// references"). Changes nothing.
NumbersOrRefusal check_group_instance_removable(const ClassTable& table, DecodedRecord& record,
                                                std::int64_t group_id, std::uint8_t record_kind);

// The edits of the two commits, labelled "detach member {member} from model
// group {group}", "detach dependency of {element} on group {group}" and
// "remove model group instance {group}".
RecordEdit detach_member_edit(std::int64_t member_id, std::int64_t group_id);
RecordEdit detach_dependency_edit(std::int64_t element_id, std::int64_t group_id);
RecordEdit remove_group_instance_edit(std::int64_t group_id, std::uint8_t record_kind);

}  // namespace quelmar
