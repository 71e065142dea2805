// A writer that adds or removes one element accepts the table it wrote only
// when the ids are those before with exactly that change.

#include "quelmar/native_groups/project_groups.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(ProjectGroupIds, OneIdAddedOrRemovedAndNothingElse) {
  const SortedIdSet before{5, 9, 12};
  struct Case {
    const char* what;
    SortedIdSet after;
    bool with_20;    // before and 20
    bool without_9;  // before less 9
  };
  const Case cases[] = {
      {"20 added", {5, 9, 12, 20}, true, false},
      {"9 removed", {5, 12}, false, true},
      {"unchanged", {5, 9, 12}, false, false},
      {"20 added and 9 removed", {5, 12, 20}, false, false},
      {"another id added", {5, 9, 12, 21}, false, false},
      {"20 added and another too", {5, 9, 12, 20, 21}, false, false},
      {"9 removed and another too", {12}, false, false},
      {"9 removed and another added", {5, 12, 21}, false, false},
      {"empty", {}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids_with(c.after, before, 20), c.with_20) << c.what;
    EXPECT_EQ(ids_without(c.after, before, 9), c.without_9) << c.what;
  }
  // An id that was there already: adding it changes nothing, removing one
  // that was not there neither.
  EXPECT_TRUE(ids_with(before, before, 9));
  EXPECT_FALSE(ids_with(SortedIdSet{5, 9, 12, 20}, before, 9));
  EXPECT_TRUE(ids_without(before, before, 20));
  EXPECT_FALSE(ids_without(SortedIdSet{5, 9}, before, 20));
}

}  // namespace
}  // namespace quelmar
