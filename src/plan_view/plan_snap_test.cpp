// Object snap on the plan: which kind wins where, and what it never snaps to.

#include "src/plan_view/plan_snap.hpp"

#include <gtest/gtest.h>

#include "src/plan_view/plan_screen.hpp"

namespace dorvek {
namespace {

using P = std::array<double, 2>;

// One point per millimetre: the tolerance is 10 mm.
PlanViewState state_with(std::vector<PlanSegment> segments) {
  PlanViewState s(0);
  s.scale = 1.0;
  s.segments = std::move(segments);
  // Built from the list already moved into the state, so the indices the grid returns address
  // s.segments; the parameter has been moved from by now.
  s.hit_grid = PlanHitGrid::build(s.segments);
  return s;
}

PlanSegment seg(double ax, double ay, double bx, double by, std::int64_t id) {
  return {{ax, ay}, {bx, by}, id, 0};
}

TEST(PlanSnap, KindsAndTheirPrecedence) {
  struct Case {
    const char* what;
    std::vector<PlanSegment> segments;
    P p;
    std::optional<P> previous;
    PlanSnapKind kind;
    P at;
  };
  // The coordinates keep rival snaps out of reach unless the rivalry is the point of the case. In
  // the far crossing the upright line runs from -20 to 80, which puts its midpoint at (30, 30), 28
  // mm from the pointer, so only the crossing is left. The last two cases straddle the shorter
  // reach of the nearest-point snap: 5 mm off the line is inside 0.6 × 10 mm, while 8 mm is
  // outside it although still within the full tolerance.
  const Case cases[] = {
      {"end point 9 mm away beats a midpoint 1 mm away",
       {seg(0, 0, 18, 0, 1)},
       {9.5, 1},
       {},
       PlanSnapKind::Endpoint,
       {18, 0}},
      {"the nearer of two end points",
       {seg(0, 0, 100, 0, 1), seg(3, 0, 3, 100, 2)},
       {2, 0.5},
       {},
       PlanSnapKind::Endpoint,
       {3, 0}},
      {"midpoint", {seg(0, 0, 100, 0, 1)}, {52, 3}, {}, PlanSnapKind::Midpoint, {50, 0}},
      {"crossing near an end point snaps to the end point",
       {seg(0, 0, 100, 0, 1), seg(5, -50, 5, 50, 2)},
       {4, 1},
       {},
       PlanSnapKind::Endpoint,
       {0, 0}},
      {"crossing far from ends",
       {seg(0, 0, 100, 0, 1), seg(30, -20, 30, 80, 2)},
       {31, 2},
       {},
       PlanSnapKind::Intersection,
       {30, 0}},
      {"perpendicular foot from the previous point",
       {seg(0, 0, 100, 0, 1)},
       {72, 3},
       P{70, 40},
       PlanSnapKind::Perpendicular,
       {70, 0}},
      {"nearest point within 6 mm",
       {seg(0, 0, 100, 0, 1)},
       {20, 5},
       {},
       PlanSnapKind::Nearest,
       {20, 0}},
      {"nothing within reach", {seg(0, 0, 100, 0, 1)}, {20, 8}, {}, PlanSnapKind::None, {20, 8}},
  };
  for (const Case& c : cases) {
    const PlanViewState s = state_with(c.segments);
    const SnapResult r = plan_object_snap(s, c.p, c.previous, false, {});
    EXPECT_EQ(r.kind, c.kind) << c.what;
    EXPECT_NEAR(r.point[0], c.at[0], 1e-9) << c.what;
    EXPECT_NEAR(r.point[1], c.at[1], 1e-9) << c.what;
  }
}

TEST(PlanSnap, LockSwitchesGridLinesAndExclusions) {
  PlanViewState s = state_with({seg(0, 0, 100, 0, 1)});
  // The lock works even with snapping off.
  s.snap[0] = false;
  // The x move of 50 outweighs the y move of 3, so y comes from the previous point; the next line
  // is the same with the axes swapped.
  EXPECT_EQ(plan_object_snap(s, {50, 3}, P{0, 0}, true, {}).point, (P{50, 0}));
  EXPECT_EQ(plan_object_snap(s, {3, 50}, P{0, 0}, true, {}).point, (P{0, 50}));
  EXPECT_EQ(plan_object_snap(s, {50, 3}, {}, false, {}).kind, PlanSnapKind::None);
  s.snap[0] = true;
  // Excluded elements are never snapped to; grid lines are never excluded.
  EXPECT_EQ(plan_object_snap(s, {1, 1}, {}, false, {1}).kind, PlanSnapKind::None);
  s.grid_segments = {{P{0, -500}, P{0, 500}}};
  // The pointer is about 2.2 mm from the grid line's upper end, so the end point wins over the
  // nearer spot on the line itself.
  EXPECT_EQ(plan_object_snap(s, {1, 498}, {}, false, {1}).point, (P{0, 500}));
  // Without a hit grid only grid lines snap, and only with their switch on.
  s.hit_grid.reset();
  // The grid line's ends are 400 mm or more away and its midpoint 100 mm, which leaves the
  // nearest-point snap, 1 mm off.
  EXPECT_EQ(plan_object_snap(s, {1, 100}, {}, false, {}).kind, PlanSnapKind::Nearest);
  // With this switch off as well the candidate list stays empty, and the point comes back
  // unsnapped.
  s.snap[6] = false;
  EXPECT_EQ(plan_object_snap(s, {1, 100}, {}, false, {}).kind, PlanSnapKind::None);
}

TEST(PlanSnap, ZeroZoomStillAnswers) {
  PlanViewState s = state_with({seg(0, 0, 100, 0, 1), seg(1e6, 0, 1e6 + 5, 0, 2)});
  s.scale = 0;  // the tolerance would be infinite
  // Passes because the scale is clamped before the division, and (1, 1) lies about 1.4 mm from the
  // end at the origin.
  const SnapResult r = plan_object_snap(s, {1, 1}, {}, false, {});
  EXPECT_EQ(r.kind, PlanSnapKind::Endpoint);
}

TEST(PlanScreen, ClickAndRectanglePicks) {
  PlanViewState s =
      state_with({seg(0, 0, 100, 0, 1), seg(0, 50, 100, 50, 2), seg(200, 0, 400, 0, 3)});
  // Puts the model's origin at the middle of the 800 × 600 canvas, screen (400, 300). With one
  // point per millimetre and screen y running downwards, model (50, 0) is screen (450, 300).
  s.center_mm = {0, 0};
  const PlanCanvasRect rect{{0, 0}, {800, 600}};
  const auto on_screen = plan_model_to_screen(s, rect, {50, 0});
  EXPECT_EQ(on_screen, (std::array<float, 2>{450, 300}));
  EXPECT_EQ(plan_screen_to_model(s, rect, on_screen), (P{50, 0}));
  // Two equal corners make a click: (450, 305) is model (50, -5), 5 mm from element 1. At 320
  // below, the click is 20 mm off and takes nothing.
  EXPECT_EQ(plan_elements_in_screen_area(s, rect, {450, 305}, {450, 305}, {}),
            (std::vector<std::int64_t>{1}));
  EXPECT_TRUE(plan_elements_in_screen_area(s, rect, {450, 320}, {450, 320}, {}).empty());
  EXPECT_TRUE(plan_elements_in_screen_area(s, rect, {450, 305}, {450, 305}, {1}).empty());
  // Drag from model (-10, 60) to (250, -10): crossing takes 3, window does not.
  EXPECT_EQ(plan_elements_in_screen_area(s, rect, {390, 240}, {650, 310}, {}),
            (std::vector<std::int64_t>{1, 2, 3}));
  // The corners come in the opposite order to the call above, so the result must not depend on
  // where the drag began. Element 3 runs from x = 200 to 400, past the area's edge at 250, and is
  // therefore crossed but not enclosed.
  EXPECT_EQ(plan_elements_enclosed_by_screen_area(s, rect, {650, 310}, {390, 240}, {}),
            (std::vector<std::int64_t>{1, 2}));
  // A drag of zero width is a rectangle, not a click.
  EXPECT_EQ(plan_elements_in_screen_area(s, rect, {450, 200}, {450, 400}, {}),
            (std::vector<std::int64_t>{1, 2}));
}

}  // namespace
}  // namespace dorvek
