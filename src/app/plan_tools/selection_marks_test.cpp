// The one selected wall's temporary dimension and grips while the select
// tool waits, and the pin marks of pinned elements on the canvas.

#include "src/app/plan_tools/selection_marks.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/model/length_units.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Kind = OverlayShape::Kind;

std::size_t count(const CanvasOverlay& out, Kind kind) {
  return static_cast<std::size_t>(std::count_if(
      out.shapes.begin(), out.shapes.end(), [&](const OverlayShape& s) { return s.kind == kind; }));
}

const OverlayShape* first(const CanvasOverlay& out, Kind kind) {
  for (const OverlayShape& s : out.shapes)
    if (s.kind == kind) return &s;
  return nullptr;
}

// Wall 20 runs from (0, 0) to (10, 0) ft: 3048 mm, 304.8 points at the
// plan's 0.1 points a millimetre.
TEST(SelectedWallDimension, OnlyTheOneSelectedWallWhileTheSelectToolWaits) {
  struct Case {
    const char* name;
    std::set<std::int64_t> selection;
    Tool tool;
    double scale;  // points a millimetre
    bool pinned;
    std::size_t grips;  // discs
    bool dimension;
  } cases[] = {
      {"one wall", {20}, Tool::initial(ToolKind::Select), 0.1, false, 2, true},
      {"one pinned wall", {20}, Tool::initial(ToolKind::Select), 0.1, true, 2, true},
      {"ends 7.9 points apart: the grips alone",
       {20},
       Tool::initial(ToolKind::Select),
       7.9 / 3048,
       false,
       2,
       false},
      {"ends 8.2 points apart", {20}, Tool::initial(ToolKind::Select), 8.2 / 3048, false, 2, true},
      {"the wall and an instance", {20, 10}, Tool::initial(ToolKind::Select), 0.1, false, 0, false},
      {"an instance", {10}, Tool::initial(ToolKind::Select), 0.1, false, 0, false},
      {"nothing", {}, Tool::initial(ToolKind::Select), 0.1, false, 0, false},
      {"another tool", {20}, Tool::initial(ToolKind::Move), 0.1, false, 0, false},
      {"an element no longer there",
       {12345},
       Tool::initial(ToolKind::Select),
       0.1,
       false,
       0,
       false},
  };
  for (const Case& c : cases) {
    test::Plan p;
    p.view.scale = c.scale;
    if (c.pinned) p.model.pinned.insert(20);
    CanvasOverlay out;
    paint_selected_wall_dimension(out, p.model, c.tool, c.selection, p.view, p.rect);
    EXPECT_EQ(count(out, Kind::Disc), c.grips) << c.name;
    EXPECT_EQ(count(out, Kind::Text), c.dimension ? 1u : 0u) << c.name;
    EXPECT_EQ(count(out, Kind::Polyline), c.dimension ? 3u : 0u) << c.name;
    if (c.grips == 0) continue;
    const OverlayShape& grip = *first(out, Kind::Disc);
    EXPECT_EQ(grip.fill, c.pinned ? (Rgba8{200, 60, 60, 255}) : (Rgba8{255, 255, 255, 255}))
        << c.name;
    // The grips sit on the wall's ends.
    const auto s = plan_model_to_screen(p.view, p.rect, {0, 0});
    const auto e = plan_model_to_screen(p.view, p.rect, {3048, 0});
    EXPECT_NEAR(out.shapes[0].points[0].x, s[0], 1e-3) << c.name;
    EXPECT_NEAR(out.shapes[1].points[0].x, e[0], 1e-3) << c.name;
  }
}

TEST(SelectedWallDimension, TheLabelReadsTheLengthOverTheDimensionLine) {
  test::Plan p;
  p.model.unit = LengthUnit::Mm;
  CanvasOverlay out;
  paint_selected_wall_dimension(out, p.model, Tool::initial(ToolKind::Select), {20}, p.view,
                                p.rect);
  const OverlayShape* label = first(out, Kind::Text);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text, format_length(LengthUnit::Mm, 3048));
  EXPECT_NE(label->text.find("3048"), std::string::npos) << label->text;
  // The wall runs to the right on screen: the normal (−dy, dx) points up
  // the screen's y, so the dimension line lies 24 points off the axis.
  const auto s = plan_model_to_screen(p.view, p.rect, {0, 0});
  const auto e = plan_model_to_screen(p.view, p.rect, {3048, 0});
  EXPECT_NEAR(label->points[0].x, (s[0] + e[0]) / 2, 1e-3);
  EXPECT_NEAR(std::abs(label->points[0].y - s[1]), 24, 1e-3);
  const OverlayShape* ground = first(out, Kind::Polygon);
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(ground->fill, (Rgba8{255, 255, 255, 235}));
  EXPECT_LT(ground->points[0].x, label->points[0].x);
  EXPECT_GT(ground->points[2].x, label->points[0].x);
}

TEST(PinMarks, EachPinnedElementOnTheCanvasEdgesIncluded) {
  struct Case {
    const char* name;
    std::set<std::int64_t> pinned;
    // The plan's centre this far right of the instance's middle, when set:
    // 4000 mm is 400 points at 0.1 a millimetre, half the 800-point canvas,
    // which puts the middle on the canvas's left edge.
    std::optional<double> right_of_instance_mm;
    std::size_t marks;
  } cases[] = {
      {"none pinned", {}, std::nullopt, 0},
      {"the wall and the instance", {20, 10}, std::nullopt, 2},
      {"an id the model does not hold", {12345}, std::nullopt, 0},
      {"on the canvas's left edge", {10}, 4000, 1},
      {"just past it", {10}, 4001, 0},
  };
  for (const Case& c : cases) {
    test::Plan p;
    p.model.pinned = {c.pinned.begin(), c.pinned.end()};
    const Element& instance = *p.model.element(10);
    const double mx = (instance.lo[0] + instance.hi[0]) / 2 * 304.8;
    const double my = (instance.lo[1] + instance.hi[1]) / 2 * 304.8;
    if (c.right_of_instance_mm) p.view.center_mm = {mx + *c.right_of_instance_mm, my};
    CanvasOverlay out;
    paint_pin_marks(out, p.model, p.view, p.rect);
    EXPECT_EQ(count(out, Kind::Disc), c.marks) << c.name;
    for (const OverlayShape& s : out.shapes) {
      if (s.kind != Kind::Disc) continue;
      EXPECT_EQ(s.fill, (Rgba8{190, 40, 40, 255})) << c.name;
    }
  }
}

}  // namespace
}  // namespace dorvek
