/*
 * Checks both lookups on small hand-made maps, written out of id order so that a result taken from
 * insertion order would show up as a failure.
 */
#include "quelmar/native_records/floor_plan_lookup.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(FloorPlanOfLevel, TheAskedViewOnlyOnItsLevelElseTheLevelsFirstPlan) {
  // Views 7 and 5 show level 30, view 9 level 31; 12 is no floor plan.
  const std::map<std::int64_t, std::int64_t> plans = {{7, 30}, {5, 30}, {9, 31}};
  struct Case {
    const char* what;
    std::int64_t level;
    std::optional<std::int64_t> view;
    std::expected<std::int64_t, std::string> expected;
  };
  // Views 9 and 12 fail on different halves of one condition, the first on its level and the
  // second on being absent, yet share a message form. Without a view, level 30 is answered by 5,
  // since the map is walked 5, 7, 9.
  const Case cases[] = {
      {"the view asked for", 30, 7, 7},
      {"a plan of another level", 30, 9, std::unexpected("view 9 is not a floor plan on level 30")},
      {"no floor plan", 30, 12, std::unexpected("view 12 is not a floor plan on level 30")},
      {"the level's plan of the smallest id", 30, std::nullopt, 5},
      {"the level's only plan", 31, std::nullopt, 9},
      {"a level without plans", 32, std::nullopt, std::unexpected("no floor plan on level 32")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(floor_plan_of_level(plans, c.level, c.view), c.expected) << c.what;
}

TEST(FirstFloorPlans, EachLevelKeepsItsPlanOfTheSmallestId) {
  const std::map<std::int64_t, std::int64_t> plans = {{300, 30}, {200, 30}, {9, 31}, {400, 30}};
  const std::map<std::int64_t, std::int64_t> first = {{30, 200}, {31, 9}};
  EXPECT_EQ(first_floor_plans(plans), first);
  EXPECT_TRUE(first_floor_plans({}).empty());
}

}  // namespace
}  // namespace quelmar
