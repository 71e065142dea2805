/*
 * Turns a selection of free family instances into a new placement of an existing group type by
 * planning record edits, committing them and checking the result against a prediction. Cheap
 * checks on the group list come first, then the slots are read and compared index by index, and
 * only then is an id taken and the edits built. The commit consumes the opened file, so whatever
 * is needed from it is read beforehand. The reading made before the edits serves throughout as the
 * reference, and the byte overload is a thin wrapper around the project one.
 */
#include "quelmar/native_groups/place_group.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/native_groups/edit_outcome.hpp"
#include "quelmar/native_groups/group_slot.hpp"
#include "quelmar/native_groups/placement_edits.hpp"
#include "quelmar/native_groups/project_groups.hpp"
#include "quelmar/writeback/commit.hpp"

namespace quelmar {
namespace {

// Stored placements of one group agree to rounding only.
constexpr double kSlotTolerance = 1e-7;

// Refusals made here share one error kind and differ only in their text, which the tests compare
// word for word.
RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

// Strict comparison: a difference of 5e-8 is near, one of 2e-7 is not. A NaN on either side
// compares false, so it never fits.
bool near(double a, double b) { return std::abs(a - b) < kSlotTolerance; }

// The selected instance X stands to the donor's member Y, and Y to the
// type's definition slot Z, as a copy of the donor moved by `offset` needs.
bool slot_fits(const GroupSlot& x, const GroupSlot& y, const GroupSlot& z, std::int64_t donor,
               std::int64_t definition, const GroupOffset& offset) {
  // The selected instance must be free, while the other two must belong to exactly the donor and
  // the definition.
  if (x.grouped || !y.grouped || y.group_id != donor || !z.grouped || z.group_id != definition)
    return false;
  // The definition is held to the family type only; level, option and phases are compared between
  // the selection and the donor.
  if (x.symbol_id != y.symbol_id || y.symbol_id != z.symbol_id || x.level_id != y.level_id ||
      x.design_option_id != y.design_option_id || x.created_phase_id != y.created_phase_id ||
      x.demolished_phase_id != y.demolished_phase_id)
    return false;
  for (std::size_t k = 0; k < 9; ++k)
    if (!near(x.rotation[k], y.rotation[k])) return false;
  // With an offset of (10, 0, 0), a donor member at (3, 4, 0) needs its counterpart at (13, 4, 0).
  for (std::size_t k = 0; k < 3; ++k)
    if (!near(x.origin[k] - y.origin[k], offset[k])) return false;
  return true;
}

}  // namespace

RvtResult<GroupedPlacement> place_model_group(GroupedProject project, std::int64_t donor_group_id,
                                              const std::vector<std::int64_t>& selection) {
  // This points into the by-value parameter, which lives until the function returns; only the
  // bytes are moved out below, and the groups stay in use to the end.
  const ProjectGroups* before = &project.groups();
  std::optional<RvtFile> file;
  if (auto opened = open_grouped_project(SharedBytes(std::move(project).take_bytes()), *before);
      opened)
    file.emplace(std::move(*opened));
  else
    return fail(opened.error());
  const auto donor = std::ranges::find(before->groups, donor_group_id, &ModelGroup::id);
  if (donor == before->groups.end()) return fail(refusal("donor has no verified group membership"));
  const ModelGroup placed = *donor;
  // A donor that is itself the definition passes this search and is turned away by the
  // independence test below.
  const auto definition = std::ranges::find_if(before->groups, [&](const ModelGroup& g) {
    return g.type_id == placed.type_id && g.definition;
  });
  if (definition == before->groups.end())
    return fail(refusal("donor type has no separate definition"));

  // The set exposes duplicates: a selection of {5, 5} has two entries but a set of one, so the
  // sizes differ.
  const std::set<std::int64_t> chosen(selection.begin(), selection.end());
  const bool independent = !placed.parent_group && !placed.part_of_array && !placed.definition;
  // Equal, nonzero sizes are what make front() and the shared index i valid further down.
  const bool matching = placed.members.size() == selection.size() && !selection.empty() &&
                        definition->members.size() == selection.size() &&
                        chosen.size() == selection.size() &&
                        std::ranges::all_of(selection, [&](std::int64_t id) {
                          return std::ranges::find(placed.members, id) == placed.members.end() &&
                                 before->ids.contains(id);
                        });
  if (!independent || !matching)
    return fail(refusal("selection does not match an independent model group"));

  std::set<std::int64_t> wanted = chosen;
  wanted.insert(placed.members.begin(), placed.members.end());
  const std::set<std::int64_t> defining(definition->members.begin(), definition->members.end());
  wanted.insert(defining.begin(), defining.end());
  // The slots and the commit read only the segments of the records they need.
  std::shared_ptr<const RecordLocations> located;
  // A failure here is not an error: the pointer stays null and the slots are read by scanning the
  // partitions.
  if (auto found = record_locations(*file)) located = std::move(*found);
  auto slots = read_group_slots(*file, wanted, defining, located.get());
  if (!slots) return fail(slots.error());
  // An id without a usable slot is simply absent from the map, so the absent ones are named here.
  // Past this point at() cannot throw for a wanted id.
  if (slots->size() < wanted.size()) {
    std::vector<std::int64_t> missing;
    for (const std::int64_t id : wanted)
      if (!slots->contains(id)) missing.push_back(id);
    return fail(refusal(
        fmt::format("unreadable or unsupported group slots: [{}]", fmt::join(missing, ", "))));
  }

  // The first pair defines the offset, and each later pair must repeat it. Two members moved by
  // (10, 0, 0) and (10, 1, 0) are therefore refused.
  const GroupSlot& first = slots->at(selection.front());
  const GroupSlot& donor_first = slots->at(placed.members.front());
  const GroupOffset offset{first.origin[0] - donor_first.origin[0],
                           first.origin[1] - donor_first.origin[1],
                           first.origin[2] - donor_first.origin[2]};
  // Members are paired by position, so the right instances in another order are refused when their
  // types or relative places differ.
  for (std::size_t i = 0; i < selection.size(); ++i)
    if (!slot_fits(slots->at(selection[i]), slots->at(placed.members[i]),
                   slots->at(definition->members[i]), placed.id, definition->id, offset))
      return fail(
          refusal("selection differs from the donor's type, placement, or ordered member slots"));
  // The negated form would also refuse a NaN. A rise of 0.5 is refused; one of 5e-8 passes and is
  // dropped from the plan offset.
  if (!(std::abs(offset[2]) <= kSlotTolerance))
    return fail(refusal("only a same-height group placement is supported"));
  // The copy moves in plan only: a height difference within the tolerance
  // is the stored rounding, not a move.
  const GroupOffset plan{offset[0], offset[1], 0.0};

  // The id is fixed before any edit is built, because the copy, the members and the type must all
  // name the same group.
  auto next = next_free_element_id(*file);
  if (!next) return fail(next.error());
  const std::int64_t group_id = *next;
  const std::int64_t type_id = placed.type_id;

  const std::string label = fmt::format("place group {} from {}", group_id, donor_group_id);
  MemberPairs pairs;
  for (std::size_t i = 0; i < selection.size(); ++i)
    pairs.emplace_back(placed.members[i], selection[i]);
  std::vector<RecordEdit> edits;
  // One edit per record kind, all sharing the same pairs and offset. With two members the whole
  // list is 3 + 2 × 2 + 1 = 8 edits.
  for (const std::uint8_t kind : {0, 1, 2})
    edits.push_back(group_copy_edit(
        GroupCopy{pairs, donor_group_id, group_id, plan, placed.members.size(), kind}, label));
  for (const std::int64_t member : selection) {
    edits.push_back(group_membership_edit(member, group_id, label));
    edits.push_back(deletion_dependency_edit(member, group_id, std::nullopt, label));
  }
  // The type lists its placements only where it listed the donor.
  edits.push_back(deletion_dependency_edit(type_id, group_id, donor_group_id, label));
  // The commit takes the file as it stands, with what it has read (the
  // element table, the class table, the checksum framing) and its bytes,
  // which it owns from here on.
  auto committed = commit_record_edits(
      std::move(*file),
      {.edits = std::move(edits), .keep_read_back = true, .record_locations = std::move(located)});
  if (!committed) return fail(committed.error());
  // Only the bytes leave the outcome here; the reading below still uses the rest of it.
  auto written = take_outcome_bytes(*committed);
  if (!written) return fail(written.error());

  // The written project, read again (only what the commit rewrote, where
  // the reading before allows it).
  SharedBytes result(std::move(*written));
  auto after = read_written_groups(*before, result, *committed);
  if (!after) return fail(after.error());
  if (!ids_with(after->ids, before->ids, group_id))
    return fail(refusal("unexpected project element table after group placement"));
  // The expected list is the old one plus a single entry. Its parent, array and definition fields
  // keep their defaults, matching the independence demanded of the donor.
  std::vector<ModelGroup> expected = before->groups;
  ModelGroup added;
  added.id = group_id;
  added.type_id = type_id;
  added.name = placed.name;
  added.level_id = placed.level_id;
  added.members = selection;
  expected.push_back(std::move(added));
  // The list comparison depends on order, so the new entry has to sit at its place by id.
  std::ranges::sort(expected, {}, &ModelGroup::id);
  if (after->groups != expected)
    return fail(refusal("native group placement or its member back-references did not reopen"));
  // The bytes are taken back only after the check has finished reading them, and the fresh reading
  // goes along with them into the returned project.
  auto out = result.take_or_copy();
  if (!out) return fail(out.error());
  return GroupedPlacement{GroupedProject::verified(std::move(*out), std::move(*after)), group_id};
}

// Reads the groups first, then keeps only the bytes and the new id; the reading of the written
// project is discarded.
RvtResult<GroupPlacement> place_model_group(std::vector<std::uint8_t> bytes,
                                            std::int64_t donor_group_id,
                                            const std::vector<std::int64_t>& selection) {
  auto project = GroupedProject::read(std::move(bytes));
  if (!project) return fail(project.error());
  auto placed = place_model_group(std::move(*project), donor_group_id, selection);
  if (!placed) return fail(placed.error());
  return GroupPlacement{std::move(placed->project).take_bytes(), placed->group_id};
}

}  // namespace quelmar
