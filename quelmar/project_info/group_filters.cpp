/*
 * Prunes and completes a map of groups in place, using the types and memberships collected from
 * the records. Clearing parents belongs after the removals, because erasing a group can leave
 * others pointing at it.
 */
#include "quelmar/project_info/group_filters.hpp"

#include <algorithm>

#include "quelmar/records/map_filters.hpp"

namespace quelmar {

void resolve_group_types(GroupMap& groups, const GroupTypeMap& types, const SortedIdSet& live_ids) {
  erase_entries_if(groups, [&](auto& entry) {
    ModelGroup& group = entry.second;
    const auto type = types.find(group.type_id);
    if (type == types.end()) return true;
    group.name = type->second.name;
    // The array flag is only ever switched on here, so one already set from the group's own record
    // survives a type without it.
    group.part_of_array = group.part_of_array || type->second.array_group;
    group.definition = type->second.defining_instance == group.id;
    if (group.members.empty()) return false;
    if (live_ids.empty()) return true;
    // One dead member is enough: a group of 51 and 52 goes when only 51 is live.
    return !std::all_of(group.members.begin(), group.members.end(),
                        [&](std::int64_t member) { return live_ids.contains(member); });
  });
}

void keep_confirmed_groups(GroupMap& groups, const GroupMembershipMap& memberships) {
  erase_entries_if(groups, [&](const auto& entry) {
    const ModelGroup& group = entry.second;
    // A group without members stays, since all_of holds for an empty range.
    return !std::all_of(group.members.begin(), group.members.end(), [&](std::int64_t member) {
      const auto named = memberships.find(member);
      return named != memberships.end() && named->second == group.id;
    });
  });
}

void clear_missing_parent_groups(GroupMap& groups) {
  for (auto& [id, group] : groups)
    if (group.parent_group && !groups.contains(*group.parent_group)) group.parent_group.reset();
}

}  // namespace quelmar
