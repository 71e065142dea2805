// The angular and radial dimension tools on the small model's plan: the
// measurement kept after the last click (one undo step), a repeated vertex
// click ignored, points that make no dimension refused with the earlier
// points kept, an angle typed in degrees standing for the third click, the
// previews, and Escape at each phase leaving the model as it was.

#include "src/app/plan_tools/measured_dimension_tools.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = std::array<double, 2>;
constexpr char kRefused[] = "Укажите отличную точку для построения размера.";

std::string placed(const std::string& label) {
  return "Размер для плана и экспорта: " + label + ". Запись этого типа размера в RVT недоступна.";
}

TEST(MeasuredDimensionTools, ClicksMakeOneMeasurementOrKeepTheirPoints) {
  set_current_language(Language::Russian);
  const struct {
    ToolKind kind;
    std::vector<Point> clicks;
    // What the tool holds after the clicks and the last message.
    std::vector<Point> kept;
    std::string status;
    std::optional<MeasuredDimension> made;
  } cases[] = {
      // A vertex on the first point is ignored; the angle goes from the
      // vertex to (0, 0) and to (0, 1000).
      {ToolKind::AngularDimension,
       {{0, 0}, {0, 0}, {1000, 0}, {0, 1000}},
       {},
       placed("45.0°"),
       MeasuredDimension{0, MeasureKind::Angular, {{1000, 0}, {0, 0}, {0, 1000}}}},
      // Both sides one way, or a side of no length: the first two points stay.
      {ToolKind::AngularDimension,
       {{0, 0}, {1000, 0}, {500, 0}},
       {{0, 0}, {1000, 0}},
       kRefused,
       std::nullopt},
      {ToolKind::AngularDimension,
       {{0, 0}, {1000, 0}, {1000, 0}},
       {{0, 0}, {1000, 0}},
       kRefused,
       std::nullopt},
      {ToolKind::AngularDimension,
       {{0, 0}, {1000, 0}, {std::nan(""), 5}},
       {{0, 0}, {1000, 0}},
       kRefused,
       std::nullopt},
      // A radius of nothing keeps the centre; the next click makes it.
      {ToolKind::RadialDimension, {{500, 500}, {500, 500}}, {{500, 500}}, kRefused, std::nullopt},
      {ToolKind::RadialDimension,
       {{500, 500}, {500, 500}, {2000, 500}},
       {},
       placed("R 1500 мм"),
       MeasuredDimension{0, MeasureKind::Radial, {{500, 500}, {2000, 500}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    Model model = test::small_model();
    const std::size_t undo = model.history->undo.size();
    Tool tool = Tool::initial(c.kind);
    std::string status;
    for (const Point& p : c.clicks) measured_dimension_click({model, 0, tool, status}, p);
    EXPECT_EQ(tool.kind, c.kind) << "the tool stays for the next dimension";
    EXPECT_EQ(tool.points, c.kept);
    EXPECT_EQ(status, c.status);
    if (!c.made) {
      EXPECT_TRUE(model.measured_dims.empty());
      EXPECT_EQ(model.history->undo.size(), undo);
      continue;
    }
    ASSERT_EQ(model.measured_dims.size(), 1u);
    EXPECT_EQ(model.measured_dims[0], *c.made);
    EXPECT_EQ(model.history->undo.size(), undo + 1);
    model.undo();
    EXPECT_TRUE(model.measured_dims.empty()) << "one undo takes the whole dimension";
  }
}

// Through the plan's frame: the prompts, the angle typed in degrees from
// the first side, the previews, and Escape at each phase.
TEST(MeasuredDimensionTools, FrameTypedAnglePreviewsAndEscape) {
  test::Plan plan;
  const auto mm = [&](Point p) { return Point{p[0] / test::Plan::kFt, p[1] / test::Plan::kFt}; };
  plan.tool = Tool::initial(ToolKind::AngularDimension);
  EXPECT_EQ(plan_tool_prompt(plan.tool), "Укажите первую точку стороны угла.");
  plan.click_ft(mm({1000, 3000}));
  EXPECT_EQ(plan_tool_prompt(plan.tool), "Укажите вершину угла.");
  EXPECT_FALSE(plan.hover_ft(mm({2000, 3000})).overlay.shapes.empty());
  plan.click_ft(mm({2000, 3000}));
  EXPECT_EQ(plan_tool_prompt(plan.tool),
            "Укажите вторую сторону угла или введите угол в градусах и нажмите Enter.");
  EXPECT_FALSE(plan.hover_ft(mm({2000, 4000})).overlay.shapes.empty());
  PlanToolInput in;
  in.rect = plan.rect;
  in.hovered = true;
  in.pointer = plan_model_to_screen(plan.view, plan.rect, {2000, 4000});
  in.keys = {{TypedKeyEvent::Kind::Text, "30"}};
  const auto frame = [&](const PlanToolInput& input) {
    return plan_tool_frame(
        plan.view, plan.session, input,
        {plan.model, plan.tool, plan.options, plan.selection, plan.status, plan.hidden});
  };
  frame(in);
  in.keys.clear();
  in.enter = true;
  EXPECT_TRUE(frame(in).click_taken);
  ASSERT_EQ(plan.model.measured_dims.size(), 1u);
  EXPECT_EQ(plan.status, placed("30.0°"));
  // The second side at the first side's length, turned by the typed angle
  // about the vertex.
  const Point second = plan.model.measured_dims[0].points[2];
  EXPECT_NEAR(second[0], 2000 - 1000 * std::cos(30 * std::numbers::pi / 180), 1e-6);
  EXPECT_NEAR(second[1], 3000 - 1000 * std::sin(30 * std::numbers::pi / 180), 1e-6);

  plan.tool = Tool::initial(ToolKind::RadialDimension);
  EXPECT_EQ(plan_tool_prompt(plan.tool), "Укажите центр дуги/окружности.");
  plan.click_ft(mm({1000, 3000}));
  EXPECT_EQ(plan_tool_prompt(plan.tool), "Укажите точку на окружности для радиуса.");
  EXPECT_FALSE(plan.hover_ft(mm({2000, 3000})).overlay.shapes.empty());

  const std::string digest = test::edit_digest(plan.model);
  for (const auto& [kind, phases] :
       {std::pair{ToolKind::AngularDimension, 3}, std::pair{ToolKind::RadialDimension, 2}})
    for (int phase = 0; phase < phases; ++phase) {
      plan.tool = Tool::initial(kind);
      for (int k = 0; k < phase; ++k) plan.click_ft(mm({1000.0 + 1000 * k, 3000}));
      EXPECT_TRUE(plan.escape().escaped);
      EXPECT_EQ(plan.tool.kind, ToolKind::Select);
    }
  EXPECT_EQ(test::edit_digest(plan.model), digest);
}

}  // namespace
}  // namespace dorvek
