#include "quelmar/grep_mesh/carried_grid_dimensions.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// The source's own floor plans decide too: a dimension drawn in a view the
// source does not hold as a plan of its level is not carried, even when the
// target does; and the target must hold that very view on the level.
TEST(CarriedGridDimensionView, TheViewMustBeAPlanOfTheLevelInBothProjects) {
  const GridDimensionProject project{
      {{40, 7}, {41, 8}}, {{40, "Level 1"}, {41, "Level 2"}}, {{7, 0.0}, {8, 10.0}}};
  GridDimensionProject other_views = project;
  other_views.plan_view_levels = {{40, 7}, {42, 8}};
  other_views.plan_view_names[42] = "Level 2";
  GridDimensionProject view_elsewhere = project;
  view_elsewhere.plan_view_levels[41] = 7;
  struct Case {
    const char* what;
    const GridDimensionProject& source;
    const GridDimensionProject& target;
    CarriedGridDimension dimension;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"one project", project, project, {8, 10.0, 41}, 41},
      {"the target has another plan of the level",
       project,
       other_views,
       {8, 10.0, 41},
       std::nullopt},
      {"the target's view shows another level",
       project,
       view_elsewhere,
       {8, 10.0, 41},
       std::nullopt},
      {"the source's view shows another level",
       view_elsewhere,
       project,
       {8, 10.0, 41},
       std::nullopt},
      {"the view is no plan in the source", other_views, project, {8, 10.0, 41}, std::nullopt},
      {"the level stands elsewhere", project, project, {8, 9.0, 41}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(carried_grid_dimension_view(c.source, c.target, c.dimension), c.expected) << c.what;
}

}  // namespace
}  // namespace quelmar
