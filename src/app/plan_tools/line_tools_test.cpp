// The measuring, detail line, model line and model text tools on the small
// model's plan, clicked as a user clicks them.

#include "src/app/plan_tools/line_tools.hpp"

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
constexpr double kFt = 304.8;
// Clicks pass through screen points held as floats.
constexpr double kScreenMm = 1e-3;

std::string digest(const Model& m) { return test::edit_digest(m); }

TEST(LineTools, AMeasurementShowsTheDistanceInTheModelsUnitAndChangesNothing) {
  const struct {
    LengthUnit unit;
    const char* shown;
  } cases[] = {{LengthUnit::Mm, "Расстояние: 1524 мм"},
               {LengthUnit::M, "Расстояние: 1.524 м"},
               {LengthUnit::Ft, "Расстояние: 5.000 фт"}};
  for (const auto& c : cases) {
    test::Plan plan;
    plan.model.unit = c.unit;
    const std::string before = digest(plan.model);
    const std::size_t undo = plan.model.history->undo.size();
    plan.tool = Tool::initial(ToolKind::Measure);
    plan.click_ft({0, 3});
    EXPECT_EQ(plan.tool.points.size(), 1u);
    plan.click_ft({5, 3});
    EXPECT_EQ(plan.status, c.shown);
    // Back to its first phase, the segment kept on the plan.
    EXPECT_EQ(plan.tool, Tool::initial(ToolKind::Measure));
    ASSERT_TRUE(plan.session.marks->measure_line);
    EXPECT_NEAR((*plan.session.marks->measure_line)[1][0], 5 * kFt, kScreenMm);
    EXPECT_FALSE(plan.hover_ft({1, 1}).overlay.shapes.empty());
    EXPECT_EQ(digest(plan.model), before);
    EXPECT_EQ(plan.model.history->undo.size(), undo);
    // The next first click drops it.
    plan.click_ft({1, 3});
    EXPECT_FALSE(plan.session.marks->measure_line);
  }
}

TEST(LineTools, AMeasureOnItsFirstPointIsRefusedAndEscapeOrAnotherToolClearsTheSegment) {
  test::Plan plan;
  plan.tool = Tool::initial(ToolKind::Measure);
  plan.click_ft({0, 3});
  plan.click_ft({0, 3});
  EXPECT_EQ(plan.status, "Укажите вторую точку измерения.");
  EXPECT_EQ(plan.tool.points.size(), 1u);
  plan.click_ft({2, 3});
  ASSERT_TRUE(plan.session.marks->measure_line);
  plan.escape();
  EXPECT_FALSE(plan.session.marks->measure_line);
  EXPECT_EQ(plan.tool.kind, ToolKind::Select);

  plan.tool = Tool::initial(ToolKind::Measure);
  plan.click_ft({0, 3});
  plan.click_ft({2, 3});
  ASSERT_TRUE(plan.session.marks->measure_line);
  plan.tool = Tool::initial(ToolKind::DetailLine);
  plan.hover_ft({1, 1});
  EXPECT_FALSE(plan.session.marks->measure_line);
}

TEST(LineTools, DetailLinesChainAndEachIsOneUndoStep) {
  test::Plan plan;
  plan.tool = Tool::initial(ToolKind::DetailLine);
  plan.click_ft({0, 3});
  plan.click_ft({5, 3});
  plan.click_ft({5, 8});
  ASSERT_EQ(plan.model.detail_lines.size(), 2u);
  const DetailLine& first = plan.model.detail_lines[0];
  const DetailLine& second = plan.model.detail_lines[1];
  EXPECT_EQ(first.level, 0u);
  EXPECT_EQ(first.b, second.a);  // they share the middle point
  // Both are the user's detail lines, which the save writes into the file,
  // not symbol lines of openings, which it has no native form for.
  EXPECT_TRUE(plan.model.session_detail_line_indices.empty());
  EXPECT_NEAR(second.b[1], 8 * kFt, kScreenMm);
  EXPECT_EQ(plan.status, "Линия детализации: 1524 мм");
  EXPECT_EQ(plan.tool.points, (std::vector<commands::PlanPoint>{second.b}));
  // A line from the chain's end to itself adds nothing and says nothing.
  plan.status.clear();
  plan.click_ft({5, 8});
  EXPECT_EQ(plan.model.detail_lines.size(), 2u);
  EXPECT_TRUE(plan.status.empty());
  EXPECT_EQ(plan.tool.points.size(), 1u);
  // One undo takes only the last line.
  plan.model.undo();
  ASSERT_EQ(plan.model.detail_lines.size(), 1u);
  EXPECT_EQ(plan.model.detail_lines[0], first);
}

TEST(LineTools, ATypedLengthDrawsTheLineThatLongTowardsThePointer) {
  test::Plan plan;
  plan.tool = Tool::initial(ToolKind::DetailLine);
  plan.click_ft({0, 3});
  PlanToolInput in;
  in.rect = plan.rect;
  in.hovered = true;
  in.pointer = plan_model_to_screen(plan.view, plan.rect, {3000, 3 * kFt});
  in.keys = {{TypedKeyEvent::Kind::Text, "1200"}};
  const auto frame = [&](const PlanToolInput& input) {
    return plan_tool_frame(
        plan.view, plan.session, input,
        {plan.model, plan.tool, plan.options, plan.selection, plan.status, plan.hidden});
  };
  frame(in);
  in.keys.clear();
  in.enter = true;
  EXPECT_TRUE(frame(in).click_taken);
  ASSERT_EQ(plan.model.detail_lines.size(), 1u);
  EXPECT_NEAR(plan.model.detail_lines[0].b[0], 1200, kScreenMm);
  EXPECT_NEAR(plan.model.detail_lines[0].b[1], 3 * kFt, kScreenMm);
}

TEST(LineTools, AModelLineIsSelectedChainedAndUndoneInOneStep) {
  test::Plan plan;
  plan.tool = Tool::initial(ToolKind::ModelLine);
  const std::size_t elements = plan.model.elements.size();
  plan.click_ft({0, 3});
  plan.click_ft({0, 3});  // a line of no length makes nothing
  EXPECT_EQ(plan.model.elements.size(), elements);
  EXPECT_EQ(plan.tool.points.size(), 1u);
  plan.click_ft({5, 3});
  ASSERT_EQ(plan.model.elements.size(), elements + 1);
  ASSERT_EQ(plan.selection.size(), 1u);
  EXPECT_TRUE(plan.model.element(*plan.selection.begin()));
  EXPECT_EQ(plan.status, "Линия модели: 1524 мм");
  EXPECT_NEAR(plan.tool.points.at(0)[0], 5 * kFt, kScreenMm);
  plan.model.undo();
  EXPECT_EQ(plan.model.elements.size(), elements);
}

TEST(LineTools, ModelTextIsPlacedTrimmedAndBlankTextIsRefused) {
  test::Plan plan;
  plan.tool = Tool::initial(ToolKind::ModelText);
  plan.options.model_text = "   ";
  const std::string before = digest(plan.model);
  plan.click_ft({2, 4});
  EXPECT_EQ(plan.status, "Введите текст модели.");
  EXPECT_EQ(digest(plan.model), before);
  plan.options.model_text = "  АБ1 ";
  plan.click_ft({2, 4});
  EXPECT_EQ(plan.status, "Текст модели «АБ1» построен.");
  ASSERT_EQ(plan.selection.size(), 1u);
  EXPECT_TRUE(plan.model.element(*plan.selection.begin()));
  // Ready for the next one.
  EXPECT_EQ(plan.tool, Tool::initial(ToolKind::ModelText));
}

}  // namespace
}  // namespace dorvek
