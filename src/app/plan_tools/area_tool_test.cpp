// The area measurement on the small model's plan: a contour clicked vertex
// by vertex, closed on its first vertex or by Enter, written as one text
// note; what it measures shown while it is clicked.

#include "src/app/plan_tools/area_tool.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
constexpr double kFt = 304.8;

TEST(AreaTool, ThePolygonsAreaAndPerimeter) {
  using P = std::array<double, 2>;
  const struct {
    std::vector<P> points;
    double area_m2, perimeter_mm;
  } cases[] = {
      {{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 1.0, 4000},
      // Clockwise counts the same.
      {{{0, 0}, {0, 2000}, {3000, 2000}, {3000, 0}}, 6.0, 10000},
      {{{0, 0}, {3000, 0}, {0, 4000}}, 6.0, 12000},
      // Two points: the closing edge doubles the segment, no area.
      {{{0, 0}, {1000, 0}}, 0.0, 2000},
      {{{5, 5}}, 0.0, 0.0},
      {{}, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    const auto [area, perimeter] = polygon_area_perimeter(c.points);
    EXPECT_NEAR(area, c.area_m2, 1e-12) << c.points.size();
    EXPECT_NEAR(perimeter, c.perimeter_mm, 1e-9) << c.points.size();
  }
}

// A square of 1000 mm clicked in open space above the wall.
void click_square(test::Plan& plan, double x0_mm, double y0_mm) {
  for (const auto& [dx, dy] : {std::pair{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}})
    plan.click_ft({(x0_mm + dx) / kFt, (y0_mm + dy) / kFt});
}

TEST(AreaTool, AClickOnTheFirstVertexClosesTheContourIntoOneNote) {
  test::Plan plan;
  plan.tool = Tool::initial(ToolKind::AreaMeasure);
  const std::size_t undo = plan.model.history->undo.size();
  click_square(plan, 0, 3000);
  EXPECT_EQ(plan.tool.points.size(), 4u);
  EXPECT_EQ(plan.status, "Точек контура: 4. Щёлкните ещё или нажмите Enter для расчёта.");
  EXPECT_TRUE(plan.model.text_notes.empty());
  // 10 points from the first vertex at 0.1 points a millimetre: 100 mm,
  // within the 12 that close it.
  plan.click_ft({100 / kFt, 3000 / kFt});
  ASSERT_EQ(plan.model.text_notes.size(), 1u);
  const TextNote& note = plan.model.text_notes[0];
  EXPECT_EQ(note.text, "S = 1.00 м²");
  EXPECT_NEAR(note.at[0], 500, 1e-3);
  EXPECT_NEAR(note.at[1], 3500, 1e-3);
  EXPECT_EQ(plan.status, "Площадь: 1.00 м², периметр: 4000 мм");
  EXPECT_EQ(plan.tool, Tool::initial(ToolKind::AreaMeasure));
  EXPECT_EQ(plan.model.history->undo.size(), undo + 1);
  plan.model.undo();
  EXPECT_TRUE(plan.model.text_notes.empty());
}

TEST(AreaTool, EnterClosesFromThreeVerticesAndAClickNearTheFirstOfTwoIsAVertex) {
  test::Plan plan;
  plan.tool = Tool::initial(ToolKind::AreaMeasure);
  plan.click_ft({0, 10});
  plan.click_ft({5, 10});
  // Near the first, but two vertices make no contour yet.
  plan.click_ft({0.1, 10});
  EXPECT_EQ(plan.tool.points.size(), 3u);
  plan.tool.points.pop_back();
  PlanToolInput enter;
  enter.rect = plan.rect;
  enter.hovered = true;
  enter.enter = true;
  const auto frame = [&] {
    return plan_tool_frame(
        plan.view, plan.session, enter,
        {plan.model, plan.tool, plan.options, plan.selection, plan.status, plan.hidden});
  };
  frame();
  EXPECT_TRUE(plan.model.text_notes.empty());
  EXPECT_EQ(plan.tool.points.size(), 2u);
  plan.click_ft({5, 15});
  EXPECT_TRUE(frame().click_taken);
  ASSERT_EQ(plan.model.text_notes.size(), 1u);
  EXPECT_TRUE(plan.tool.points.empty());
}

TEST(AreaTool, ThePreviewShowsTheContourAndItsMeasureAndEscapeDropsIt) {
  test::Plan plan;
  plan.tool = Tool::initial(ToolKind::AreaMeasure);
  const std::string before = test::edit_digest(plan.model);
  click_square(plan, 0, 3000);
  const PlanToolOutcome out = plan.hover_ft({10, 20});
  EXPECT_TRUE(
      std::any_of(out.overlay.shapes.begin(), out.overlay.shapes.end(), [](const OverlayShape& s) {
        return s.kind == OverlayShape::Kind::Text &&
               s.text == "S = 1.00 м², P = 4000 мм (Enter — завершить)";
      }));
  plan.escape();
  EXPECT_EQ(plan.tool.kind, ToolKind::Select);
  EXPECT_EQ(test::edit_digest(plan.model), before);
}

}  // namespace
}  // namespace dorvek
