#pragma once

// Free copies of a placed group's members, as a user holds them who copied
// the members and let go of their group: what a new placement of the group
// takes as its selection. Each member's three records are copied under a
// new id, moved, and lose the membership cell and the placement among their
// deletion dependants. Shared by the tests and the benchmark.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_groups/edit_outcome.hpp"
#include "quelmar/native_groups/ungroup.hpp"
#include "quelmar/project_info/model_group.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/copy_edit.hpp"
#include "quelmar/writeback/instance_move_edit.hpp"

namespace quelmar::testing {

inline NumbersOrRefusal merged(NumbersOrRefusal first, NumbersOrRefusal second) {
  if (!first) return first;
  if (!second) return second;
  for (const std::uint64_t at : *second)
    if (std::ranges::find(*first, at) == first->end()) first->push_back(at);
  return first;
}

struct Prepared {
  std::vector<std::uint8_t> bytes;
  std::vector<std::int64_t> copies;  // slot by slot
};

// The donor's members copied, moved by `shift` and let go of the donor:
// what a user holds who copied a placed group's members as free instances.
// Empty bytes when the commit fails (a test then fails on them).
inline Prepared with_free_copies(const std::vector<std::uint8_t>& input, const ModelGroup& donor,
                                 const Point3& shift) {
  Prepared out;
  auto next = next_free_element_id_for_bytes(input);
  if (!next) return out;
  std::vector<RecordEdit> edits;
  for (std::size_t i = 0; i < donor.members.size(); ++i) {
    const std::int64_t member = donor.members[i];
    const std::int64_t copy = *next + static_cast<std::int64_t>(i);
    out.copies.push_back(copy);
    InstanceMove move;
    move.translation = shift;
    auto moves = instance_move_record_edit(static_cast<std::uint64_t>(member),
                                           "free copy of " + std::to_string(member), move);
    for (RecordEdit& edit : moves) {
      RecordEditFn moved = std::move(edit.edit_fn);
      if (edit.record_kind == 1) {
        edit.removes_objects = true;
        edit.edit_fn = [=, group = donor.id](const ClassTable& t, DecodedRecord& r) {
          auto detached = detach_group_membership(t, r, group, copy);
          if (!detached) return detached;
          return merged(std::move(detached), moved(t, r));
        };
      } else if (edit.record_kind == 0) {
        edit.edit_fn = [=, group = donor.id](const ClassTable& t, DecodedRecord& r) {
          return merged(remove_deletion_dependency(t, r, group), moved(t, r));
        };
      } else {
        edit.edit_fn = std::move(moved);
      }
    }
    for (RecordEdit& edit : copy_edits_from_move_edits(std::move(moves), copy, member))
      edits.push_back(std::move(edit));
  }
  auto committed = apply_record_edits(std::vector<std::uint8_t>(input), std::move(edits));
  if (!committed) return out;
  auto bytes = edit_outcome_bytes(std::move(*committed));
  if (bytes) out.bytes = std::move(*bytes);
  return out;
}

}  // namespace quelmar::testing
