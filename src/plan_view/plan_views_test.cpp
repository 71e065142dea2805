// The plan tabs' states: one per level and kind, kept while the model stays,
// dropped with it.

#include "src/plan_view/plan_views.hpp"

#include <gtest/gtest.h>

#include "src/plan_view/plan_test_models.hpp"

namespace dorvek {
namespace {

TEST(PlanViews, OneStatePerLevelAndKindUntilTheModelChanges) {
  const Model a = plan_test::boxes_model({{1, {0, 0, 0}, {1, 1, 1}}});
  const Model b = plan_test::boxes_model({{1, {0, 0, 0}, {1, 1, 1}}});
  PlanViews views;
  PlanViewState& floor0 = views.state_for(a, 0, false);
  floor0.center_mm = {1, 2};
  EXPECT_EQ(&views.state_for(a, 0, false), &floor0);
  PlanViewState& ceiling0 = views.state_for(a, 0, true);
  EXPECT_NE(&ceiling0, &floor0);
  EXPECT_TRUE(ceiling0.ceiling);
  EXPECT_FALSE(floor0.ceiling);
  EXPECT_EQ(views.edges_for(a).size(), 1u);
  // Another model: fresh states, never built, so its first frame fits it.
  const PlanViewState& again = views.state_for(b, 0, false);
  EXPECT_EQ(again.center_mm, (std::array<double, 2>{0, 0}));
  EXPECT_TRUE(again.built_key.never_built());
}

}  // namespace
}  // namespace dorvek
