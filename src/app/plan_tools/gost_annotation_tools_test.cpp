// The GOST annotation tools on the small model's plan: each record with the
// points and settings of its clicks (one undo step), the report, the tool
// back at its first phase (a region still filled or masking), and what is
// too small to read dropped without a record.

#include "src/app/plan_tools/gost_annotation_tools.hpp"

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = std::array<double, 2>;

TEST(GostAnnotationTools, ClicksAddOneRecordOrDropWhatIsTooSmall) {
  set_current_language(Language::Russian);
  GostAnnotations made;
  made.spot_slopes = {{0, {0, 0}, {0, 20}, 2.5}};
  made.insulations = {{0, {0, 0}, {40, 0}, 120}};
  made.revision_clouds = {{0, {0, 0}, {30, -30}, "Изм. 3"}};
  made.north_arrows = {{0, {500, 700}, 12.5}};
  const FilledRegion concrete{0, {0, 0}, {100, 30}, FillPattern::Concrete, {71, 85, 105, 120}};
  const FilledRegion masking{0, {0, 0}, {-30, 30}, FillPattern::Masking, {255, 255, 255, 255}};
  const struct {
    Tool tool;
    std::vector<Point> clicks;
    std::string status;
    std::optional<GostAnnotations> added;
  } cases[] = {
      {Tool::initial(ToolKind::SpotSlope),
       {{0, 0}, {0, 20}},
       "Отметка уклона i = 2.5% добавлена.",
       GostAnnotations{.spot_slopes = made.spot_slopes}},
      {Tool::initial(ToolKind::SpotSlope), {{0, 0}, {0, 19.9}}, "", std::nullopt},
      {Tool::initial(ToolKind::Insulation),
       {{0, 0}, {40, 0}},
       "Утеплитель (ширина 120 мм) добавлен.",
       GostAnnotations{.insulations = made.insulations}},
      {Tool::initial(ToolKind::Insulation), {{0, 0}, {39.9, 0}}, "", std::nullopt},
      {Tool::initial(ToolKind::RevisionCloud),
       {{0, 0}, {30, -30}},
       "Облако изменений «Изм. 3» добавлено на план.",
       GostAnnotations{.revision_clouds = made.revision_clouds}},
      {Tool::initial(ToolKind::RevisionCloud), {{0, 0}, {29.9, 100}}, "", std::nullopt},
      {Tool::filled_region(false),
       {{0, 0}, {100, 30}},
       "Добавлена область: Бетон / камень.",
       GostAnnotations{.filled_regions = {concrete}}},
      // A masking region is white masking whatever pattern the bar holds.
      {Tool::filled_region(true),
       {{0, 0}, {-30, 30}},
       "Добавлена область: Маскировка (белая).",
       GostAnnotations{.filled_regions = {masking}}},
      {Tool::filled_region(true), {{0, 0}, {100, 29.9}}, "", std::nullopt},
      {Tool::filled_region(false), {{0, 0}, {std::nan(""), 100}}, "", std::nullopt},
      {Tool::initial(ToolKind::NorthArrow),
       {{500, 700}},
       "Стрелка севера (12.5°) размещена на плане.",
       GostAnnotations{.north_arrows = made.north_arrows}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.tool.kind));
    SCOPED_TRACE(c.clicks.back()[1]);
    Model model = test::small_model();
    const GostAnnotations before = model.gost;
    const std::size_t undo = model.history->undo.size();
    commands::ToolOptions options = commands::ToolOptions::defaults();
    options.slope_percent = 2.5;
    options.insulation_thickness_mm = 120;
    options.revision_label = "Изм. 3";
    options.north_angle_deg = 12.5;
    options.hatch_pattern = 2;
    Tool tool = c.tool;
    std::string status;
    for (const Point& p : c.clicks) gost_annotation_click({model, 0, tool, options, status}, p);
    EXPECT_TRUE(tool == c.tool) << "back at the first phase, the same kind of region";
    EXPECT_TRUE(tool.points.empty());
    EXPECT_EQ(status, c.status);
    if (!c.added) {
      EXPECT_EQ(model.gost, before);
      EXPECT_EQ(model.history->undo.size(), undo);
      continue;
    }
    EXPECT_EQ(model.gost, *c.added);
    EXPECT_EQ(model.history->undo.size(), undo + 1);
    model.undo();
    EXPECT_EQ(model.gost, before) << "one undo takes the record";
  }
}

// An insulation strip of no width, or of a width that is no number, adds
// nothing; a pattern byte past the list hatches at 45°.
TEST(GostAnnotationTools, SettingsThatDrawNothingAreNotTaken) {
  for (const double width : {0.0, -5.0, std::nan("")}) {
    Model model = test::small_model();
    commands::ToolOptions options = commands::ToolOptions::defaults();
    options.insulation_thickness_mm = width;
    Tool tool = Tool::initial(ToolKind::Insulation);
    std::string status;
    for (const Point& p : {Point{0, 0}, Point{1000, 0}})
      gost_annotation_click({model, 0, tool, options, status}, p);
    EXPECT_TRUE(model.gost.insulations.empty()) << width;
    EXPECT_TRUE(tool.points.empty());
  }
  Model model = test::small_model();
  commands::ToolOptions options = commands::ToolOptions::defaults();
  options.hatch_pattern = 9;
  Tool tool = Tool::filled_region(false);
  std::string status;
  for (const Point& p : {Point{0, 0}, Point{1000, 1000}})
    gost_annotation_click({model, 0, tool, options, status}, p);
  ASSERT_EQ(model.gost.filled_regions.size(), 1u);
  EXPECT_EQ(model.gost.filled_regions[0].pattern, FillPattern::Diagonal45);
}

// Through the plan's frame: the prompts of each phase and the previews.
TEST(GostAnnotationTools, FramePromptsAndPreviews) {
  test::Plan plan;
  const struct {
    Tool tool;
    const char* first;
    const char* second;
  } cases[] = {
      {Tool::initial(ToolKind::SpotSlope), "Укажите начало стрелки уклона на плане.",
       "Укажите направление стрелки уклона."},
      {Tool::filled_region(false), "Цветовая область / штриховка: укажите первый угол.",
       "Укажите противоположный угол области штриховки."},
      {Tool::filled_region(true), "Область маскировки: укажите первый угол.",
       "Укажите противоположный угол области маскировки."},
      {Tool::initial(ToolKind::RevisionCloud),
       "Облако изменений: укажите первый угол зоны изменений.",
       "Укажите противоположный угол облака изменений."},
      {Tool::initial(ToolKind::Insulation), "Утеплитель: укажите начало полосы изоляции.",
       "Укажите конец полосы утеплителя."},
  };
  for (const auto& c : cases) {
    plan.tool = c.tool;
    EXPECT_EQ(plan_tool_prompt(plan.tool), c.first);
    plan.click_ft({0, 3});
    EXPECT_EQ(plan_tool_prompt(plan.tool), c.second);
    const std::size_t shapes = plan.hover_ft({4, 6}).overlay.shapes.size();
    EXPECT_GT(shapes, 2u) << c.first;
    plan.escape();
  }
  plan.tool = Tool::initial(ToolKind::NorthArrow);
  EXPECT_EQ(plan_tool_prompt(plan.tool), "Стрелка севера: щёлкните точку размещения на плане.");
  plan.click_ft({2, 2});
  EXPECT_EQ(plan.model.gost.north_arrows.size(), 1u);
  EXPECT_EQ(plan.tool.kind, ToolKind::NorthArrow) << "one arrow after another";
}

}  // namespace
}  // namespace dorvek
