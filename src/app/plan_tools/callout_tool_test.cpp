// The callout on the small model's plan: two corners frame a numbered
// callout box (one undo step) and the plan zooms to it; a box under 100 mm
// on either axis and Escape make nothing, and the tool always ends.

#include "src/app/plan_tools/callout_tool.hpp"

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/app/plan_tools/tool_previews.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
constexpr double kFt = 304.8;

// The plan helper takes feet, so 3048 mm is handed on as 10 ft.
void click_mm(test::Plan& plan, std::array<double, 2> mm) {
  plan.click_ft({mm[0] / kFt, mm[1] / kFt});
}

// Each row gives the second corner as an offset from the first at (3000, 3000). Exactly 100 mm on
// both axes passes, 99.9 on either one fails however long the other is, and -2000 shows that the
// direction of the drag does not matter.
TEST(CalloutTool, TwoCornersMakeANumberedCalloutAndZoomThePlanToIt) {
  const struct {
    std::array<double, 2> corner;
    bool made;
  } cases[] = {
      {{100, 100}, true},
      {{-2000, 1500}, true},
      {{100, 99.9}, false},
      {{99.9, 3000}, false},
  };
  for (const auto& c : cases) {
    test::Plan plan;
    // One callout stands already: the next is numbered after it.
    plan.model.gost.callouts.push_back(CalloutBox{4, 0, "Фрагмент 4", {0, 0}, {500, 500}});
    // Taken after the standing callout is added, so the undo below has to bring back a model that
    // still holds callout 4.
    const std::string digest = test::edit_digest(plan.model);
    const std::size_t undo = plan.model.history->undo.size();
    const double scale = plan.view.scale;
    plan.tool = Tool::initial(ToolKind::Callout);
    EXPECT_EQ(plan_tool_prompt(plan.tool), "Фрагмент (Callout): укажите первый угол области узла.");
    click_mm(plan, {3000, 3000});
    EXPECT_EQ(plan_tool_prompt(plan.tool),
              "Укажите противоположный угол фрагмента для создания вида узла.");
    click_mm(plan, {3000 + c.corner[0], 3000 + c.corner[1]});
    EXPECT_EQ(plan.tool.kind, ToolKind::Select) << "the tool ends in every case";
    // A refused box must leave the annotations and the zoom as they were; only the status tells of
    // it.
    if (!c.made) {
      EXPECT_EQ(plan.status, "Область фрагмента слишком мала (< 100 мм).");
      EXPECT_EQ(test::edit_digest(plan.model), digest);
      EXPECT_EQ(plan.view.scale, scale);
      continue;
    }
    ASSERT_EQ(plan.model.gost.callouts.size(), 2u);
    const CalloutBox& box = plan.model.gost.callouts.back();
    EXPECT_EQ(box.id, 5u);
    EXPECT_EQ(box.name, "Фрагмент 5");
    EXPECT_EQ(box.level, 0u);
    EXPECT_EQ(box.a, (AnnotationPoint{3000, 3000}));
    // The corners are expected as clicked, not sorted: the second row ends at (1000, 4500), left
    // of its first corner.
    EXPECT_EQ(box.b, (AnnotationPoint{3000 + c.corner[0], 3000 + c.corner[1]}));
    EXPECT_EQ(plan.status, "Создан «Фрагмент 5» (Ф5): план приближен к области узла.");
    // The plan is centred on the box and closer than before.
    EXPECT_NEAR(plan.view.center_mm[0], 3000 + c.corner[0] / 2, 1e-6);
    // The centre is the first corner plus half the offset, so the second row gives (2000, 3750).
    EXPECT_NEAR(plan.view.center_mm[1], 3000 + c.corner[1] / 2, 1e-6);
    EXPECT_GT(plan.view.scale, scale);
    EXPECT_EQ(plan.model.history->undo.size(), undo + 1);
    plan.model.undo();
    EXPECT_EQ(test::edit_digest(plan.model), digest);
  }
}

// Phase 0 escapes before any click, phase 1 with the first corner already held. Neither may change
// the model.
TEST(CalloutTool, EscapeLeavesEachPhaseAndThePreviewTurnsRedWhenTooSmall) {
  for (int phase = 0; phase < 2; ++phase) {
    test::Plan plan;
    const std::string digest = test::edit_digest(plan.model);
    plan.tool = Tool::initial(ToolKind::Callout);
    if (phase == 1) click_mm(plan, {1000, 3000});
    EXPECT_TRUE(plan.escape().escaped);
    EXPECT_EQ(plan.tool.kind, ToolKind::Select);
    EXPECT_EQ(test::edit_digest(plan.model), digest);
  }
  test::Plan plan;
  plan.tool = Tool::initial(ToolKind::Callout);
  click_mm(plan, {1000, 3000});
  // Counts the dashed polylines of one colour. A frame is four separate lines, so 4 means that the
  // whole frame has that colour.
  const auto dashes = [](const PlanToolOutcome& out, Rgba8 colour) {
    int n = 0;
    for (const OverlayShape& s : out.overlay.shapes)
      n += s.kind == OverlayShape::Kind::Polyline && s.dash > 0 && s.stroke == colour;
    return n;
  };
  EXPECT_EQ(dashes(plan.hover_ft({4000 / kFt, 6000 / kFt}), kPreviewBlue), 4);
  // Only 50 mm wide though 3000 mm tall: one short side is enough to turn the frame red.
  EXPECT_EQ(dashes(plan.hover_ft({1050 / kFt, 6000 / kFt}), kErrorRed), 4);
}

}  // namespace
}  // namespace dorvek
