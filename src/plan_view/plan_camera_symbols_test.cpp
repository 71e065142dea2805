// The cameras on the plan: which storey's plan shows each, the camera and
// its opening drawn where its eye stands and towards its target, and the
// double-click hit that opens its view.

#include "src/plan_view/plan_camera_symbols.hpp"

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

const PlanCanvasRect kRect{{0, 0}, {400, 300}};

View3DDef camera(std::int64_t id, std::optional<std::array<double, 3>> eye,
                 std::optional<std::array<double, 3>> target) {
  View3DDef v;
  v.id = id;
  v.name = "Камера " + std::to_string(-id);
  v.eye = eye;
  v.target = target;
  return v;
}

TEST(PlanCameraSymbols, EachCameraStandsOnThePlanOfItsEyesStorey) {
  // Levels out of order: 0 ft, 20 ft, 10 ft.
  const std::vector<Level> levels{{1, "L0", 0}, {2, "L2", 20}, {3, "L1", 10}};
  const std::vector<View3DDef> cameras{
      camera(-1, {{0, 0, 5.4}}, {{10, 0, 4.9}}),    // first storey
      camera(-2, {{0, 0, 10}}, {{0, 10, 9.5}}),     // exactly at L1
      camera(-3, {{0, 0, 25}}, {{0, 10, 24.5}}),    // above the top level
      camera(-4, {{0, 0, -1}}, {{0, 10, -1.5}}),    // below the lowest
      camera(-5, std::nullopt, {{0, 10, 0}}),       // no eye
      camera(-6, {{3, 3, 5}}, {{3, 3, 1}}),         // looks straight down
      camera(-7, {{NAN, 0, 5}}, {{1, 0, 5}}),       // no number
      camera(-8, {{0, 0, 5}}, {{INFINITY, 0, 5}}),  // no number
  };
  const struct {
    std::uint64_t level;
    std::vector<std::int64_t> ids;
  } cases[] = {{0, {-1}}, {2, {-2}}, {1, {-3}}, {3, {}}};
  for (const auto& c : cases) {
    std::vector<std::int64_t> ids;
    for (const PlanCameraSymbol& s : plan_camera_symbols(cameras, levels, c.level))
      ids.push_back(s.view_id);
    EXPECT_EQ(ids, c.ids) << "level " << c.level;
  }
  const auto first = plan_camera_symbols(cameras, levels, 0);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].name, "Камера 1");
  EXPECT_EQ(first[0].target_ft, (std::array<double, 2>{10, 0}));
}

TEST(PlanCameraSymbols, TheCameraIsDrawnAtItsEyeAndADoubleClickNearItTakesIt) {
  PlanViewState state(0);
  state.scale = 1.0 / 304.8;  // a point per foot, the plan's origin at the canvas centre (200, 150)
  const std::vector<PlanCameraSymbol> symbols{{-1, "Камера 1", {0, 0}, {40, 0}},
                                              {-2, "Камера 2", {20, 0}, {20, 40}}};
  CanvasOverlay out;
  paint_plan_cameras(state, out, kRect, symbols, {});
  // Each camera: two dashed edges of its opening, its sight, body, lens and name.
  ASSERT_EQ(out.shapes.size(), 12u);
  const OverlayShape& edge = out.shapes[0];
  ASSERT_EQ(edge.points.size(), 2u);
  EXPECT_GT(edge.dash, 0);
  EXPECT_NEAR(edge.points[0].x, 200, 1e-3);
  EXPECT_NEAR(edge.points[0].y, 150, 1e-3);
  // The opening reaches the target, 25° to the side of the sight.
  EXPECT_NEAR(edge.points[1].x, 240, 1e-3);
  EXPECT_NEAR(std::abs(std::atan2(150 - edge.points[1].y, 40)) * 180 / std::numbers::pi, 25, 1e-3);
  // The second looks up the plan, up the screen.
  EXPECT_NEAR(out.shapes[8].points[1].x, 220, 1e-3);
  EXPECT_NEAR(out.shapes[8].points[1].y, 110, 1e-3);
  EXPECT_EQ(out.shapes[11].text, "Камера 2");

  const struct {
    std::array<float, 2> at;
    std::optional<std::int64_t> id;
  } clicks[] = {
      {{200, 162}, -1}, {{200, 162.1f}, std::nullopt},           {{211, 150}, -2},
      {{209, 150}, -1}, {{210, 150}, -1} /* a tie: the first */, {{300, 300}, std::nullopt}};
  for (const auto& c : clicks)
    EXPECT_EQ(plan_camera_hit(state, kRect, symbols, c.at), c.id) << c.at[0] << ", " << c.at[1];
}

}  // namespace
}  // namespace dorvek
