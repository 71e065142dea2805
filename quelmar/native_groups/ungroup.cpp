/*
 * Turns a request to dissolve one placed group into a list of record edits, commits them together
 * and accepts the result after reading it back. The edit factories wrap the check-and-change
 * functions in closures, which the commit runs against decoded records; each function returns the
 * positions of the objects it changed, or a refusal text. The expected groups are worked out
 * before the commit from the reading the project carries, then compared with the groups read from
 * the written bytes. That second reading travels on with the new bytes, so a following group edit
 * need not start by reading them again.
 */
#include "quelmar/native_groups/ungroup.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include <fmt/format.h>

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/native_groups/edit_outcome.hpp"
#include "quelmar/native_groups/project_groups.hpp"
#include "quelmar/project_info/model_groups.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/object_removal.hpp"

namespace quelmar {
namespace {

// The index a cell pointer carries when it names its object by class tag alone;
// detach_group_membership matches on it together with the tag.
constexpr std::uint32_t kNoIndex = 0xFFFFFFFF;

NumbersOrRefusal refuse(std::string text) { return std::unexpected(std::move(text)); }

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

// A curtain wall keeps its grid, panels and mullions tied to the wall's
// group: going free alone would leave them naming a group that is gone.
bool holds_curtain_grid(const ClassTable& table, const DecodedRecord& record) {
  // A class table without this class cannot describe a grid, so the answer is no. Tags the table
  // does not define are skipped before the derivation is asked for.
  const auto grid = table.tag_of("CurtainGrid");
  if (!grid) return false;
  return std::ranges::any_of(record.objects, [&](const ObjectEntry& entry) {
    return table.class_def(entry.object.tag) && table.derives_from(entry.object.tag, *grid);
  });
}

// False also when the field is absent or is not a list, so a caller that requires emptiness
// refuses a record it cannot interpret.
bool empty_list_field(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  const auto* list = value ? value->get_if<av::List>() : nullptr;
  return list && list->items.empty();
}

}  // namespace

// Checks come first and changes last: the cell's pointer entry is erased from the list, then the
// cell object itself is removed. A refusal in those last steps can leave the record already
// altered.
NumbersOrRefusal detach_group_membership(const ClassTable& table, DecodedRecord& record,
                                         std::int64_t group_id, std::int64_t member_id) {
  const Object* root = project_owned_root(record, member_id);
  if (!root) return refuse("invalid project member");
  if (!class_named(table, root->tag, "SWall") && !class_named(table, root->tag, "FamilyInstance"))
    return refuse("ungroup currently requires only wall or family-instance members");
  if (holds_curtain_grid(table, record)) return refuse("a member is a curtain wall");
  const auto list = single_field_pointer_target(record, 0, "m_cellList");
  std::vector<std::uint64_t> cells;
  // Without a cell list this stays empty and the array check passes; the missing list is refused
  // further down, after the membership cell has been checked.
  if (list && list->object) cells = field_pointer_entries(record, list->position, "m_cells");
  for (const std::uint64_t cell : cells)
    if (cell < record.objects.size() &&
        class_named(table, record.objects[cell].object.tag, "BaseArrayMembership"))
      return refuse("a member participates in an array");
  const auto membership = unique_cell_of_class(record, table, "ElementGroupMembership");
  if (!membership || !membership->object) return refuse("missing member back-reference");
  // The cell must name this very group, have no index of its own and no recorded pointer targets
  // at its position. Its list entry is then found by tag alone, which an indexed cell would not
  // allow.
  if (positive_field_element_id(*membership->object, "m_groupId") != group_id ||
      record.objects[membership->position].index ||
      !record.pointer_targets[membership->position].empty())
    return refuse("invalid member back-reference");
  if (!list || !list->object) return refuse("missing member cell list");
  ArchiveValue* field = record.objects[list->position].object.field("m_cells");
  auto* items = field ? field->get_if<av::List>() : nullptr;
  if (!items) return refuse("invalid member cell list");
  const std::uint16_t tag = membership->object->tag;
  const auto gone = erase_if(items->items, [&](const ArchiveValue& item) {
    const auto* ptr = item.get_if<av::Ptr>();
    return ptr && ptr->index == kNoIndex && ptr->tag == tag;
  });
  // Exactly one entry must have matched: 0 means the list never pointed at the cell, 2 or more
  // that the tag does not single it out.
  if (gone != 1) return refuse("member cell pointer is not unique");
  if (auto removed = remove_record_object(record, membership->position); !removed)
    return refuse(removed.error());
  // Removing an object moves those behind it down by one, and the position returned must hold
  // afterwards. With the membership at 3, a list at 5 is reported as 4, while a list at 2 stays 2.
  const std::uint64_t list_at =
      list->position > membership->position ? list->position - 1 : list->position;
  return std::vector<std::uint64_t>{list_at};
}

NumbersOrRefusal remove_deletion_dependency(const ClassTable& table, DecodedRecord& record,
                                            std::int64_t group_id) {
  std::vector<std::uint64_t> changed;
  for (std::size_t p = 0; p < record.objects.size(); ++p) {
    Object& object = record.objects[p].object;
    if (!class_named(table, object.tag, "ElementParents")) continue;
    ArchiveValue* field = object.field("m_deletion");
    auto* list = field ? field->get_if<av::List>() : nullptr;
    if (!list) return refuse("invalid ElementParents deletion list");
    // Repeated mentions all go at once: for group 40 the list 7, 40, 40 becomes 7, and the
    // object's position is reported a single time.
    const auto gone = erase_if(list->items, [&](const ArchiveValue& item) {
      return element_id_of_value(item) == group_id;
    });
    if (gone != 0) changed.push_back(p);
  }
  return changed;
}

NumbersOrRefusal check_group_instance_removable(const ClassTable& table, DecodedRecord& record,
                                                std::int64_t group_id, std::uint8_t record_kind) {
  if (record_kind != 1) return std::vector<std::uint64_t>{};
  const Object* root = project_owned_root(record, group_id);
  if (!root) return refuse("invalid group instance");
  // The lock must read as a stored false and the four lists must be present and empty; a missing
  // field refuses just as a set one does.
  if (!class_named(table, root->tag, "ElementGroup") ||
      bool_field(*root, "m_locked") != std::optional(false) ||
      !empty_list_field(*root, "m_deletedIndices") ||
      !empty_list_field(*root, "m_removedIndices") ||
      !empty_list_field(*root, "m_excludedIndices") || !empty_list_field(*root, "m_gInstRefIds"))
    return refuse("group has a pin, exclusions or dependent instance references");
  return std::vector<std::uint64_t>{};
}

// The ids are captured by value because the closure runs during the commit, long after this
// function has returned.
RecordEdit detach_member_edit(std::int64_t member_id, std::int64_t group_id) {
  RecordEdit edit;
  edit.label = fmt::format("detach member {} from model group {}", member_id, group_id);
  edit.element_id = static_cast<std::uint64_t>(member_id);
  edit.record_kind = 1;
  edit.removes_objects = true;
  edit.edit_fn = [=](const ClassTable& table, DecodedRecord& record) {
    return detach_group_membership(table, record, group_id, member_id);
  };
  return edit;
}

// Works on the header record (kind 0) and shortens lists without removing objects, so
// removes_objects is not set here.
RecordEdit detach_dependency_edit(std::int64_t element_id, std::int64_t group_id) {
  RecordEdit edit;
  edit.label = fmt::format("detach dependency of {} on group {}", element_id, group_id);
  edit.element_id = static_cast<std::uint64_t>(element_id);
  edit.record_kind = 0;
  edit.edit_fn = [=](const ClassTable& table, DecodedRecord& record) {
    return remove_deletion_dependency(table, record, group_id);
  };
  return edit;
}

// The edit function merely approves or refuses; deletes_record is what asks for the record to go.
// The label leaves out the kind, so the edits for all three kinds share one label.
RecordEdit remove_group_instance_edit(std::int64_t group_id, std::uint8_t record_kind) {
  RecordEdit edit;
  edit.label = fmt::format("remove model group instance {}", group_id);
  edit.element_id = static_cast<std::uint64_t>(group_id);
  edit.record_kind = record_kind;
  edit.deletes_record = true;
  edit.edit_fn = [=](const ClassTable& table, DecodedRecord& record) {
    return check_group_instance_removable(table, record, group_id, record_kind);
  };
  return edit;
}

RvtResult<GroupedProject> ungroup_model_group(GroupedProject project, std::int64_t group_id) {
  // Refers to the reading, not to the bytes. Taking the bytes out of the project later leaves the
  // reading in place, so this stays valid for the checks after the commit.
  const ProjectGroups& before = project.groups();
  const auto group = std::ranges::find(before.groups, group_id, &ModelGroup::id);
  if (group == before.groups.end())
    return fail(refusal(fmt::format("group {} has no verified project membership", group_id)));
  const bool independent = !group->definition && !group->part_of_array && !group->parent_group;
  // The placement itself is no definition, so a match here is another group of the same type.
  const bool defined = std::ranges::any_of(before.groups, [&](const ModelGroup& g) {
    return g.type_id == group->type_id && g.definition;
  });
  if (!independent || !defined)
    return fail(
        refusal("only an independent placement with a separate group definition can be ungrouped"));

  // One strict commit: the members and the type let go of the placement,
  // and the placement is deleted once nothing refers to it any more as the
  // commit writes the records (a member it did not detach still does).
  std::vector<RecordEdit> edits;
  std::set<std::string> detach_labels;
  for (const std::int64_t member : group->members) {
    edits.push_back(detach_member_edit(member, group_id));
    edits.push_back(detach_dependency_edit(member, group_id));
  }
  edits.push_back(detach_dependency_edit(group->type_id, group_id));
  // Collected before the removal edits are appended, so the set holds detach labels alone; the
  // texts are copied because the edits are moved into the commit. Three members give 3 x 2 + 1 = 7
  // detach edits, and the removals bring the total to 10.
  for (const RecordEdit& e : edits) detach_labels.insert(e.label);
  for (const std::uint8_t kind : {0, 1, 2})
    edits.push_back(remove_group_instance_edit(group_id, kind));
  // Erasing keeps the ascending id order, which the comparison after the commit relies on, as it
  // compares element by element.
  std::vector<ModelGroup> expected_groups = before.groups;
  std::erase_if(expected_groups, [&](const ModelGroup& g) { return g.id == group_id; });

  // The commit inflates only the segments of the records it edits and of
  // those that mention the placement.
  // The commit takes the file as it stands, with the element table the
  // reading before had and the file's bytes, which it owns from here on.
  auto file = open_grouped_project(SharedBytes(std::move(project).take_bytes()), before);
  if (!file) return fail(file.error());
  std::shared_ptr<const RecordLocations> located;
  // Failing to get the locations is not an error: the commit is then handed a null pointer.
  if (auto found = record_locations(*file)) located = std::move(*found);
  auto removed = commit_record_edits(std::move(*file), {.edits = std::move(edits),
                                                        .strict_deletes = true,
                                                        .keep_read_back = true,
                                                        .record_locations = std::move(located)});
  if (!removed) return fail(removed.error());
  // A detach that was refused is the reason, not the placement that then
  // still has a member referring to it.
  if (std::ranges::any_of(removed->rejected,
                          [&](const auto& r) { return detach_labels.contains(r.first); }))
    std::erase_if(removed->rejected,
                  [&](const auto& r) { return !detach_labels.contains(r.first); });
  auto written = take_outcome_bytes(*removed);
  if (!written) return fail(written.error());

  // The written project, read again (only what the commit rewrote, where
  // the reading before allows it).
  SharedBytes result(std::move(*written));
  auto after = read_written_groups(before, result, *removed);
  if (!after) return fail(after.error());
  // With ids 5, 9, 12 before and group 9 dissolved, exactly 5 and 12 must remain; a lost member or
  // a new element fails here.
  if (!ids_without(after->ids, before.ids, group_id))
    return fail(refusal("ungroup verification changed unexpected project elements"));
  if (after->groups != expected_groups)
    return fail(refusal("ungroup verification changed another group or a type"));
  auto out = result.take_or_copy();
  if (!out) return fail(out.error());
  // The reading was made from these same bytes, as verified requires, and is kept there for a
  // later read.
  return GroupedProject::verified(std::move(*out), std::move(*after));
}

// Wraps the overload above for callers that hold plain bytes; the new reading is dropped from the
// return value.
RvtResult<std::vector<std::uint8_t>> ungroup_model_group(std::vector<std::uint8_t> bytes,
                                                         std::int64_t group_id) {
  auto project = GroupedProject::read(std::move(bytes));
  if (!project) return fail(project.error());
  auto dissolved = ungroup_model_group(std::move(*project), group_id);
  if (!dissolved) return fail(dissolved.error());
  return std::move(*dissolved).take_bytes();
}

}  // namespace quelmar
