// Grids drawn on the small model's plan, clicked as a user clicks them, and
// the label that steps on after each.

#include "src/app/plan_tools/grid_tool.hpp"

#include <gtest/gtest.h>

#include "src/app/commands/command_availability.hpp"
#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using commands::LineKind;
using commands::Tool;
constexpr double kFt = 304.8;
// Clicks pass through screen points held as floats.
constexpr double kScreenMm = 1e-3;

TEST(GridTool, TheLabelStepsOnAsDrawingsNameGrids) {
  const struct {
    const char* label;
    const char* next;
  } cases[] = {
      {"1", "2"},     {"9", "10"}, {"A-09", "A-10"}, {"1.1", "1.2"},
      {"A", "B"},     {"Z", "Z"},  {"a", "b"},       {"Б", "В"},
      {"Ж", "И"},     {"Ф", "Ш"},  {"Я", "Я"},       {"к", "л"},
      {"Ось", "Ось"}, {"", ""},    {"A′", "A′"},     {"12345678901", "12345678901"},
  };
  for (const auto& c : cases) EXPECT_EQ(next_grid_label(c.label), c.next) << c.label;
}

// The free label steps past every taken one, as many as the project has,
// and gives a label back unchanged where stepping cannot free it.
TEST(GridTool, TheFreeLabelStepsPastTheProjectsGrids) {
  std::vector<GridLine> grids;
  for (const char* label : {"1", "2", "3", "A", "Z", "Ось", "a"})
    grids.push_back(GridLine{0, {0, 0}, {1000, 0}, label});
  const struct {
    const char* label;
    const char* free;
  } cases[] = {
      {"1", "4"}, {"2", "4"},     {"4", "4"},       {"A", "B"}, {"Z", "Z"},
      {"a", "b"}, {"Ось", "Ось"}, {"Ось1", "Ось1"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(free_grid_label(grids, c.label), c.free) << c.label;
  // A long run of numbered grids is passed in one call.
  std::vector<GridLine> many;
  for (int i = 1; i <= 500; ++i) many.push_back(GridLine{0, {0, 0}, {1000, 0}, std::to_string(i)});
  EXPECT_EQ(free_grid_label(many, "1"), "501");
  EXPECT_EQ(free_grid_label({}, "1"), "1");
}

TEST(GridTool, TwoClicksDrawANamedGridOnThePlansLevelInOneUndoStep) {
  test::Plan plan;
  const std::size_t before = plan.model.grids.size();
  plan.tool = Tool::line_of(LineKind::Grid);
  ASSERT_TRUE(commands::plan_tool_runs(plan.tool));
  EXPECT_TRUE(commands::plan_tool_runs(Tool::line_of(LineKind::Beam)));
  plan.options.grid_label = " A ";
  plan.click_ft({0, 3});
  EXPECT_EQ(plan.model.grids.size(), before);
  plan.click_ft({0, 13});
  ASSERT_EQ(plan.model.grids.size(), before + 1);
  const GridLine& grid = plan.model.grids.back();
  EXPECT_EQ(grid.label, "A");
  EXPECT_EQ(grid.level, 0u);
  EXPECT_NEAR(grid.a[1], 3 * kFt, kScreenMm);
  EXPECT_NEAR(grid.b[1], 13 * kFt, kScreenMm);
  EXPECT_EQ(plan.status, "Ось A: 3048 мм");
  EXPECT_EQ(plan.options.grid_label, "B");
  // A grid is not chained: the next one starts afresh.
  EXPECT_TRUE(plan.tool.points.empty());
  EXPECT_EQ(plan.tool, Tool::line_of(LineKind::Grid));

  // A label another grid has, or none, draws nothing and says so.
  const struct {
    const char* label;
    const char* status;
  } refused[] = {{"A", "Ось «A» уже есть в проекте: задайте другую метку."},
                 {"  ", "Укажите метку оси."}};
  for (const auto& r : refused) {
    plan.tool = Tool::line_of(LineKind::Grid);
    plan.options.grid_label = r.label;
    plan.click_ft({5, 3});
    plan.click_ft({5, 13});
    EXPECT_EQ(plan.model.grids.size(), before + 1) << r.label;
    EXPECT_EQ(plan.status, r.status);
    plan.escape();
  }
  // A second click on the first point draws nothing either.
  plan.tool = Tool::line_of(LineKind::Grid);
  plan.options.grid_label = "C";
  plan.click_ft({8, 3});
  plan.click_ft({8, 3});
  EXPECT_EQ(plan.model.grids.size(), before + 1);
  plan.escape();

  plan.model.undo();
  EXPECT_EQ(plan.model.grids.size(), before);
}

// After a grid the label steps on past the project's own grids.
TEST(GridTool, TheLabelAfterAGridSkipsTheProjectsOwn) {
  test::Plan plan;
  plan.model.grids.push_back(GridLine{0, {0, 0}, {1000, 0}, "B"});
  plan.model.grids.push_back(GridLine{0, {0, 0}, {1000, 0}, "C"});
  plan.tool = Tool::line_of(LineKind::Grid);
  plan.options.grid_label = "A";
  plan.click_ft({0, 3});
  plan.click_ft({0, 13});
  EXPECT_EQ(plan.model.grids.back().label, "A");
  EXPECT_EQ(plan.options.grid_label, "D");
}

TEST(GridTool, ATypedLengthDrawsTheGridThatLongTowardsThePointer) {
  test::Plan plan;
  const std::size_t before = plan.model.grids.size();
  plan.tool = Tool::line_of(LineKind::Grid);
  plan.click_ft({0, 3});
  PlanToolInput in;
  in.rect = plan.rect;
  in.hovered = true;
  in.pointer = plan_model_to_screen(plan.view, plan.rect, {3000, 3 * kFt});
  in.keys = {{TypedKeyEvent::Kind::Text, "6000"}};
  const auto frame = [&](const PlanToolInput& input) {
    return plan_tool_frame(
        plan.view, plan.session, input,
        {plan.model, plan.tool, plan.options, plan.selection, plan.status, plan.hidden});
  };
  frame(in);
  in.keys.clear();
  in.enter = true;
  EXPECT_TRUE(frame(in).click_taken);
  ASSERT_EQ(plan.model.grids.size(), before + 1);
  EXPECT_NEAR(plan.model.grids.back().b[0], 6000, kScreenMm);
  EXPECT_NEAR(plan.model.grids.back().b[1], 3 * kFt, kScreenMm);
  EXPECT_EQ(plan.model.grids.back().label, "1");
}

}  // namespace
}  // namespace dorvek
