// Which elements the edits treat as members of a live group: direct
// members of a placed group of the document or of one placed in this run,
// not those of a group dissolved in this run nor of the hidden instance
// that defines a group type. A member of an arrayed group stays a member:
// changing it natively outside the group would part it from the copies
// the array keeps of it.

#include <gtest/gtest.h>

#include "src/model/model.hpp"

namespace dorvek {
namespace {

quelmar::ModelGroup group(ElementId id, std::vector<ElementId> members) {
  quelmar::ModelGroup g;
  g.id = id;
  g.type_id = id + 1;
  g.members = std::move(members);
  return g;
}

TEST(GroupMembership, DirectMembersOfLiveGroupsOnly) {
  Model m;
  m.groups.push_back(group(100, {1, 110}));
  quelmar::ModelGroup arrayed = group(200, {2});
  arrayed.part_of_array = true;
  m.groups.push_back(arrayed);
  m.groups.push_back(group(300, {3}));
  m.ungrouped_ids.insert(300);
  quelmar::ModelGroup defining = group(400, {4});
  defining.definition = true;
  m.groups.push_back(defining);
  quelmar::ModelGroup nested = group(110, {6});
  nested.parent_group = 100;
  m.groups.push_back(nested);
  m.group_index[-500] = CreatedGroup{group(-500, {5}), 100};
  struct Case {
    const char* what;
    ElementId id;
    bool member;
  };
  const Case cases[] = {
      {"a member of a placed group", 1, true},
      {"a member of an arrayed group", 2, true},
      {"a member of a group dissolved in this run", 3, false},
      {"a member of a type's defining instance", 4, false},
      {"a member of a group placed in this run", 5, true},
      {"a member of a nested group", 6, true},
      {"a nested group itself", 110, true},
      {"a group itself", 100, false},
      {"no member at all", 7, false},
  };
  for (const Case& c : cases) EXPECT_EQ(m.is_group_member(c.id), c.member) << c.what;
}

}  // namespace
}  // namespace dorvek
