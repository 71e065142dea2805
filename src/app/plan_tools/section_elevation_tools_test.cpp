// The section and elevation tools on the small model's plan: the points
// handed to the window in feet, the elevation looking at the building's
// middle, a section line under 100 mm refused, the prompts of each phase,
// Escape, and the model never touched.

#include "src/app/plan_tools/section_elevation_tools.hpp"

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = std::array<double, 2>;

Point building_middle(const Model& model) {
  const Model::Box b = model.building_bounds();
  return {(b.min[0] + b.max[0]) / 2, (b.min[1] + b.max[1]) / 2};
}

TEST(SectionElevationTools, ClicksGiveTheViewInFeetAndEndInSelection) {
  set_current_language(Language::Russian);
  const Model model = test::small_model();
  const Point middle = building_middle(model);
  const struct {
    ToolKind kind;
    std::vector<Point> clicks_mm;
    std::optional<SectionLine> view;
    std::string status;
  } cases[] = {
      {ToolKind::Section, {{0, 0}, {0, 100}}, SectionLine{{0, 0}, {0, 100 / 304.8}, true}, ""},
      {ToolKind::Section, {{3048, -6096}, {0, 0}}, SectionLine{{10, -20}, {0, 0}, true}, ""},
      {ToolKind::Section, {{0, 0}, {0, 99.9}}, std::nullopt, "Линия разреза слишком короткая."},
      {ToolKind::Section, {{5, 5}, {5, 5}}, std::nullopt, "Линия разреза слишком короткая."},
      {ToolKind::Section,
       {{0, 0}, {std::nan(""), 500}},
       std::nullopt,
       "Линия разреза слишком короткая."},
      {ToolKind::Elevation, {{3048, 6096}}, SectionLine{{10, 20}, middle, false}, ""},
      // On the building's middle the marker looks a foot further in +y.
      {ToolKind::Elevation,
       {{middle[0] * 304.8, middle[1] * 304.8}},
       SectionLine{middle, {middle[0], middle[1] + 1}, false},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clicks_mm.back()[1]);
    Tool tool = Tool::initial(c.kind);
    std::string status;
    std::optional<PlanViewRequest> made;
    for (std::size_t k = 0; k < c.clicks_mm.size(); ++k) {
      EXPECT_FALSE(made) << "only the last click asks for a view";
      made = view_marker_tool_click(model, tool, status, c.clicks_mm[k]);
      if (k + 1 < c.clicks_mm.size()) {
        EXPECT_EQ(tool.kind, c.kind) << "the tool waits";
      }
    }
    EXPECT_EQ(tool.kind, ToolKind::Select) << "a new view needs the tool again";
    EXPECT_EQ(status, c.status);
    ASSERT_EQ(made.has_value(), c.view.has_value());
    if (!made) continue;
    EXPECT_EQ(made->line.is_section, c.view->is_section);
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(made->line.line_start[k], c.view->line_start[k], 1e-12);
      EXPECT_NEAR(made->line.line_end[k], c.view->line_end[k], 1e-12);
    }
  }
}

// Through the plan's frame: the prompts of each phase, the preview drawn,
// the view handed back on the last click, Escape at each phase leaving no
// view, and the model and selection as they were throughout.
TEST(SectionElevationTools, FramePromptsPreviewEscapeAndAnUntouchedModel) {
  test::Plan plan;
  plan.selection = {20};
  const std::string digest = test::edit_digest(plan.model);
  const std::size_t undo = plan.model.history->undo.size();

  plan.tool = Tool::initial(ToolKind::Section);
  EXPECT_EQ(plan_tool_prompt(plan.tool), "Укажите начало линии разреза.");
  EXPECT_FALSE(plan.click_ft({0, 3}).view_request);
  EXPECT_EQ(plan_tool_prompt(plan.tool),
            "Укажите конец линии разреза: вид смотрит влево от направления линии.");
  EXPECT_FALSE(plan.hover_ft({8, 3}).overlay.shapes.empty()) << "the section line is previewed";
  const PlanToolOutcome section = plan.click_ft({8, 3});
  ASSERT_TRUE(section.view_request);
  EXPECT_TRUE(section.view_request->line.is_section);
  EXPECT_NEAR(section.view_request->line.line_end[0], 8, 1e-3);
  EXPECT_EQ(plan.tool.kind, ToolKind::Select);

  plan.tool = Tool::initial(ToolKind::Elevation);
  EXPECT_EQ(plan_tool_prompt(plan.tool), "Укажите место фасадной марки: вид смотрит на здание.");
  EXPECT_FALSE(plan.hover_ft({5, -20}).overlay.shapes.empty()) << "the marker is previewed";
  const PlanToolOutcome elevation = plan.click_ft({5, -20});
  ASSERT_TRUE(elevation.view_request);
  EXPECT_FALSE(elevation.view_request->line.is_section);
  EXPECT_EQ(plan.tool.kind, ToolKind::Select);

  for (const ToolKind kind : {ToolKind::Section, ToolKind::Elevation}) {
    for (int phase = 0; phase < (kind == ToolKind::Section ? 2 : 1); ++phase) {
      plan.tool = Tool::initial(kind);
      if (phase == 1) plan.click_ft({0, 3});
      const PlanToolOutcome out = plan.escape();
      EXPECT_TRUE(out.escaped);
      EXPECT_FALSE(out.view_request);
      EXPECT_EQ(plan.tool.kind, ToolKind::Select);
    }
  }
  EXPECT_EQ(test::edit_digest(plan.model), digest);
  EXPECT_EQ(plan.model.history->undo.size(), undo);
  EXPECT_EQ(plan.selection, (std::set<std::int64_t>{20}));
}

}  // namespace
}  // namespace dorvek
