#pragma once

// A new placement of an existing model group type, written into the
// project's stored records: the selected free family instances become the
// members of a copy of a donor placement of that type, moved horizontally
// by the offset between the donor's members and the selection. The
// selection must reproduce the donor slot by slot (same family types in the
// same member order, same orientation, level, design option and phases,
// same relative positions); the written project is read again to prove
// that exactly the new placement joined the element table and that every
// group, the new one with its members in order, reads back as expected.

#include <cstdint>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_groups/project_groups.hpp"

namespace quelmar {

struct GroupPlacement {
  std::vector<std::uint8_t> bytes;
  std::int64_t group_id = 0;  // the new placement
};

// Refusals (MalformedData), in the order checked: "donor has no verified
// group membership", "donor type has no separate definition", "selection
// does not match an independent model group", "unreadable or unsupported
// group slots: [ids]", "selection differs from the donor's type, placement,
// or ordered member slots", "only a same-height group placement is
// supported", the refused edits as "{label}:
// {reason}" joined with "; ", "unexpected project element table after group
// placement", "native group placement or its member back-references did not
// reopen". Errors of reading and committing pass through.
RvtResult<GroupPlacement> place_model_group(std::vector<std::uint8_t> bytes,
                                            std::int64_t donor_group_id,
                                            const std::vector<std::int64_t>& selection);

// The same on a project whose groups are read, with the reading of the
// written bytes its check made.
struct GroupedPlacement {
  GroupedProject project;
  std::int64_t group_id = 0;  // the new placement
};
RvtResult<GroupedPlacement> place_model_group(GroupedProject project, std::int64_t donor_group_id,
                                              const std::vector<std::int64_t>& selection);

}  // namespace quelmar
