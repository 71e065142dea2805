#pragma once

// The filters the model group scan runs over its groups map between and
// after its two passes. Each keeps the groups that pass and removes the
// rest, in place, in key order.

#include "quelmar/project_info/group_records.hpp"
#include "quelmar/project_info/model_group.hpp"

namespace quelmar {

// Gives every group its type's name, array flag and defining instance, and
// removes the groups whose type was not collected or that have a member not
// in `live_ids` (an empty set removes every group with members).
void resolve_group_types(GroupMap& groups, const GroupTypeMap& types, const SortedIdSet& live_ids);

// Removes the groups with a member whose own record does not name the group.
void keep_confirmed_groups(GroupMap& groups, const GroupMembershipMap& memberships);

// Forgets the parent of a group whose parent is not in the map, so that no
// group points at one the caller cannot find.
void clear_missing_parent_groups(GroupMap& groups);

}  // namespace quelmar
