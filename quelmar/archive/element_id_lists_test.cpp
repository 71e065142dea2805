// Element id lists as wall dependency lists store them.

#include "quelmar/archive/element_id_lists.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(ElementIdLists, CollectsUpToTheFirstValueWithoutAnId) {
  // The 9 behind the text would show up if the walk skipped values without an id instead of
  // stopping.
  const std::vector<ArchiveValue> values = {av::Int{5}, av::Int{7}, av::Str{"end"}, av::Int{9}};
  // 7 is only a first member and 5 only a second, so a lookup on the wrong side of the pairs would
  // drop 5 and keep 7.
  const std::pair<std::int64_t, std::int64_t> paired[] = {{7, 100}, {100, 5}};
  struct Case {
    const char* behaviour;
    std::int64_t excluded;
    bool skip_paired;
    std::vector<std::int64_t> ids;
  };
  const Case cases[] = {
      {"the third value holds no id: the first two only", 0, false, {5, 7}},
      {"the excluded id is left out", 5, false, {7}},
      {"first members of pairs are left out when asked", 0, true, {5}},
      {"second members of pairs stay", -1, true, {5}},
      {"both rules", 5, true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collect_element_ids_except(values, c.excluded, c.skip_paired, paired), c.ids)
        << c.behaviour;
  }
  // Empty spans give an empty list.
  EXPECT_TRUE(collect_element_ids_except({}, 0, true, {}).empty());
}

}  // namespace
}  // namespace quelmar
