// Doors and windows placed on the small model's plan into a wall drawn
// there with the wall tool: at a typed distance from the wall's start in
// each length unit, at the click, and refused where no drafted wall takes
// them, with the model left as it was.

#include "src/app/plan_tools/opening_tools.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/records/wall_layout.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
constexpr double kFt = 304.8;

// The plan with a wall drawn by the wall tool from (0, 4) to (10, 4) ft,
// and the door placement started.
struct OpeningPlan : test::Plan {
  ElementId drawn = 0;
  OpeningPlan() {
    model.wall_template = 20;
    tool = Tool::initial(ToolKind::Wall);
    click_ft({0, 4});
    click_ft({10, 4});
    drawn = *other_wall();
    tool = Tool::initial(ToolKind::PlaceInstance);
    options.placing_component = 0;
  }
  PlanToolOutcome frame(PlanToolInput in) {
    in.rect = rect;
    in.hovered = true;
    const PlanToolOutcome out =
        plan_tool_frame(view, session, in, {model, tool, options, selection, status, hidden});
    refresh();
    return out;
  }
  PlanToolOutcome type_at(std::array<double, 2> ft, std::string text, bool enter) {
    PlanToolInput in;
    in.pointer = plan_model_to_screen(view, rect, {ft[0] * kFt, ft[1] * kFt});
    in.keys = {{TypedKeyEvent::Kind::Text, std::move(text)}};
    frame(in);
    in.keys.clear();
    in.enter = enter;
    return frame(in);
  }
  // The placed leaf's box centre along the drawn wall from its start, mm.
  double leaf_box_offset_mm(ElementId leaf) const {
    const Element& e = *model.element(leaf);
    return (e.lo[0] + e.hi[0]) / 2 * kFt;
  }
};

TEST(OpeningTools, ATypedDistanceCentresTheDoorThatFarFromTheWallStartInEveryUnit) {
  const struct {
    LengthUnit unit;
    const char* typed;
  } cases[] = {{LengthUnit::Mm, "1200"}, {LengthUnit::Cm, "120"}, {LengthUnit::M, "1,2"}};
  for (const auto& c : cases) {
    OpeningPlan plan;
    plan.model.unit = c.unit;
    const std::string before = test::edit_digest(plan.model);
    // The pointer rests on the wall far from where the door goes.
    const PlanToolOutcome out = plan.type_at({7, 4.1}, c.typed, true);
    ASSERT_TRUE(out.click_taken) << c.typed;
    ASSERT_EQ(plan.selection.size(), 1u) << plan.status;
    const ElementId leaf = *plan.selection.begin();
    EXPECT_EQ(plan.model.element(leaf)->ifc, "IFCDOOR");
    ASSERT_TRUE(opening_leaf_offset_mm(plan.model, leaf));
    EXPECT_NEAR(*opening_leaf_offset_mm(plan.model, leaf), 1200, 0.01) << c.typed;
    // The leaf's own geometry stands there too, not only its record.
    EXPECT_NEAR(plan.leaf_box_offset_mm(leaf), 1200, 0.01) << c.typed;
    EXPECT_EQ(plan.status,
              "Проём и заполнение размещены. Стена с вырезом сохраняется как геометрия "
              "DirectShape.");
    // Ready for the next one; one undo takes the door and its cut away.
    EXPECT_EQ(plan.tool, Tool::initial(ToolKind::PlaceInstance));
    plan.model.undo();
    EXPECT_EQ(test::edit_digest(plan.model), before) << c.typed;
  }
}

TEST(OpeningTools, AClickPlacesAWindowAtItsFootOnTheAxisOnItsSill) {
  OpeningPlan plan;
  plan.options.placing_component = 1;
  plan.options.opening_width_mm = 1200;
  plan.options.opening_height_mm = 1500;
  plan.options.opening_sill_mm = 900;
  plan.click_ft({5, 4.2});
  ASSERT_EQ(plan.selection.size(), 1u) << plan.status;
  const ElementId leaf = *plan.selection.begin();
  EXPECT_EQ(plan.model.element(leaf)->ifc, "IFCWINDOW");
  EXPECT_NEAR(*opening_leaf_offset_mm(plan.model, leaf), 5 * kFt, 1e-3);
  // The opening's sill stands 900 mm above the level, and the window's
  // frame within it.
  const WallOpening* opening = nullptr;
  for (const auto& [wall, entry] : plan.model.wall_bases)
    for (const WallOpening& o : entry.layout.openings)
      if (o.leaf == leaf) opening = &o;
  ASSERT_TRUE(opening);
  EXPECT_FALSE(opening->is_door);
  EXPECT_NEAR(opening->bottom * kFt, 900, 1e-6);
  EXPECT_NEAR((opening->top - opening->bottom) * kFt, 1500, 1e-6);
  EXPECT_GE(plan.model.element(leaf)->lo[2] * kFt, 900);
}

TEST(OpeningTools, WhereNoDraftedWallTakesTheOpeningNothingChanges) {
  const struct {
    const char* name;
    std::array<double, 2> at;  // ft
    const char* typed;         // or a click when empty
    std::string status;        // empty: the model's own refusal, whatever it says
  } cases[] = {
      {"open space", {5, 20}, "", "Щёлкните по новой прямой стене на текущем плане."},
      {"the document's own wall", {5, 0.1}, "", ""},
      {"too close to the end", {0.3, 4}, "", "Проём слишком близко к торцу стены."},
      {"typed past the end", {5, 4}, "2900", "Проём слишком близко к торцу стены."},
  };
  for (const auto& c : cases) {
    OpeningPlan plan;
    const std::string before = test::edit_digest(plan.model);
    const std::size_t undo = plan.model.history->undo.size();
    if (*c.typed)
      plan.type_at(c.at, c.typed, true);
    else
      plan.click_ft(c.at);
    EXPECT_EQ(test::edit_digest(plan.model), before) << c.name;
    EXPECT_EQ(plan.model.history->undo.size(), undo) << c.name;
    EXPECT_FALSE(plan.status.empty()) << c.name;
    if (!c.status.empty()) {
      EXPECT_EQ(plan.status, c.status) << c.name;
    }
    EXPECT_EQ(plan.tool, Tool::initial(ToolKind::PlaceInstance)) << c.name;
  }
}

TEST(OpeningTools, BadTypedTextPlacesNothingAndEscapeLeavesEachPhase) {
  for (const char* typed : {"12a", "1e308", "-0", "1,2,3"}) {
    OpeningPlan plan;
    const std::string before = test::edit_digest(plan.model);
    const PlanToolOutcome out = plan.type_at({5, 4}, typed, true);
    EXPECT_FALSE(out.click_taken) << typed;
    EXPECT_EQ(test::edit_digest(plan.model), before) << typed;
  }
  OpeningPlan plan;
  const std::string before = test::edit_digest(plan.model);
  plan.type_at({5, 4}, "1200", false);
  ASSERT_TRUE(plan.session.typed.pending());
  // The first Escape drops what was typed, the second leaves the tool.
  plan.escape();
  EXPECT_FALSE(plan.session.typed.pending());
  EXPECT_EQ(plan.tool.kind, ToolKind::PlaceInstance);
  plan.escape();
  EXPECT_EQ(plan.tool.kind, ToolKind::Select);
  EXPECT_EQ(test::edit_digest(plan.model), before);
}

TEST(OpeningTools, ThePreviewShowsTheOpeningOnTheWallOrARingWithoutOne) {
  OpeningPlan plan;
  const auto shapes = [&](std::array<double, 2> ft) { return plan.hover_ft(ft).overlay.shapes; };
  const auto on_wall = shapes({5, 4.1});
  EXPECT_TRUE(std::any_of(on_wall.begin(), on_wall.end(), [](const OverlayShape& s) {
    return s.kind == OverlayShape::Kind::Polygon && s.stroke == Rgba8{16, 150, 119, 255};
  }));
  const auto away = shapes({5, 20});
  EXPECT_TRUE(std::any_of(away.begin(), away.end(), [](const OverlayShape& s) {
    return s.kind == OverlayShape::Kind::Disc && s.stroke == Rgba8{186, 71, 62, 255};
  }));
}

TEST(OpeningTools, TheWallIsSoughtWithinOneAndAHalfPickTolerancesFromTenTo400Mm) {
  const struct {
    double scale;
    double mm;
  } cases[] = {{0.05, 300}, {0.01, 400}, {2, 10}, {0.1, 150}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(opening_search_tolerance(c.scale), c.mm) << c.scale;
}

}  // namespace
}  // namespace dorvek
