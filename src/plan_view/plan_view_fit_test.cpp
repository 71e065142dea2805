#include "src/plan_view/plan_view_fit.hpp"

#include <gtest/gtest.h>

#include "src/model/model.hpp"
#include "src/plan_view/plan_overlay.hpp"

namespace dorvek {
namespace {

// A level whose rooms only Revit's room separation lines bound (the model
// reads no walls there) is fitted to those lines, not left at the empty
// default; the lines of another level do not count.
TEST(PlanLevelFit, RoomSeparationLinesAloneAreFitted) {
  Model m;
  m.levels = {Level{0, "L0", 0.0}, Level{1, "L1", 10.0}};
  m.native_room_separators = {{0, {20'000, 5'000}, {32'000, 5'000}},
                              {0, {32'000, 5'000}, {32'000, 11'000}},
                              {1, {-90'000, 0}, {-80'000, 0}}};
  const std::array<float, 2> canvas{400, 300};
  const PlanCanvasRect rect{{0, 0}, canvas};
  PlanViewState level0(0);
  ASSERT_TRUE(fit_plan_level_drawing(level0, m, canvas));
  for (const PlanPoint& p :
       {PlanPoint{20'000, 5'000}, PlanPoint{32'000, 5'000}, PlanPoint{32'000, 11'000}}) {
    const glm::vec2 at = plan_overlay_point(level0, rect, p);
    EXPECT_TRUE(at.x >= 0 && at.x <= canvas[0] && at.y >= 0 && at.y <= canvas[1])
        << p[0] << ", " << p[1] << " lands at " << at.x << ", " << at.y;
  }
  // The 12 m line fills most of the width, as a fitted box does.
  const float across = plan_overlay_point(level0, rect, {32'000, 5'000}).x -
                       plan_overlay_point(level0, rect, {20'000, 5'000}).x;
  EXPECT_GT(across, 0.8f * canvas[0]);
  PlanViewState level2(2);
  EXPECT_FALSE(fit_plan_level_drawing(level2, m, canvas));
}

}  // namespace
}  // namespace dorvek
