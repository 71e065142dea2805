// Elements drawn along two clicks on the small model's plan: every kind
// makes its element as one undo step that undo takes back, selects what it
// made and says so; a short segment, a refusal of the model and Escape
// change nothing.

#include "src/app/plan_tools/line_element_tool.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/plan_linework.hpp"

namespace dorvek {
namespace {

using commands::LineKind;
using commands::Tool;
constexpr double kFt = 304.8;

struct LinePlan : test::Plan {
  std::optional<MeasureLine> measure;
  explicit LinePlan(LineKind kind) { tool = Tool::line_of(kind); }
  // A click at a plan point (mm), straight to the tool.
  void click(std::array<double, 2> mm) {
    line_element_click({model, 0, tool, options, measure, selection, status}, mm);
  }
  // The element made, other than those of the small model.
  const Element* made() const {
    return selection.size() == 1 ? model.element(*selection.begin()) : nullptr;
  }
};

TEST(LineElementTool, EveryKindMakesItsElementInOneUndoStep) {
  const struct {
    LineKind kind;
    const char* ifc;      // of the element selected; empty for an annotation
    const char* message;  // the start of the status line
  } cases[] = {
      {LineKind::CurtainWall, "IFCCURTAINWALL", "Витраж с импостами (3000 мм, шаг 1200 мм)"},
      {LineKind::CurtainGrid, "", "Ригель разрезки витража (3000 мм)"},
      {LineKind::Mullion, "", "Импост витража 65×140 (3000 мм)"},
      {LineKind::Railing, "IFCRAILING", "Ограждение (3000 мм) построено."},
      {LineKind::Stair, "IFCSTAIR", "Лестничный марш (3000 мм, 12 ступ.) построен."},
      {LineKind::Ramp, "IFCRAMP", "Пандус (3000 мм) построен."},
      {LineKind::Beam, "IFCBEAM", "Балка «Двутавр (I)» (3000 мм) построена в 3D."},
      {LineKind::Truss, "IFCBEAM", "Ферма (3000 мм) построена в 3D."},
      {LineKind::Brace, "IFCBEAM", "Раскос (3000 мм) добавлен."},
      {LineKind::WallFoundation, "IFCFOOTING", "Ленточный фундамент (3000 мм) построен."},
      {LineKind::Rebar, "", "Арматура (3000 мм) добавлена."},
      {LineKind::Plate, "IFCPLATE", "Стальной элемент (3000 мм) построен."},
      {LineKind::SteelConnection, "", "Создан элемент «"},
      {LineKind::Bolts, "", "Создан элемент «"},
      {LineKind::Weld, "", "Создан элемент «"},
      {LineKind::PathReinforcement, "", "Создан элемент «"},
      {LineKind::ReferencePlane, nullptr, "Опорная плоскость (3000 мм) добавлена."},
      {LineKind::RoomSeparator, nullptr, "Разделитель помещений (3000 мм) добавлен"},
      {LineKind::AreaBoundary, nullptr, "Разделитель помещений (3000 мм) добавлен"},
      {LineKind::Duct, "", " · длина 3000 мм · отметка оси 2700 мм от уровня."},
      {LineKind::FlexDuct, "", " · длина 3000 мм · отметка оси 2700 мм от уровня."},
      {LineKind::Pipe, "", " · длина 3000 мм · отметка оси 2700 мм от уровня."},
      {LineKind::CableTray, "", " · длина 3000 мм · отметка оси 2700 мм от уровня."},
      {LineKind::Conduit, "", " · длина 3000 мм · отметка оси 2700 мм от уровня."},
  };
  for (const auto& c : cases) {
    const int k = static_cast<int>(c.kind);
    LinePlan plan(c.kind);
    const std::string before = test::edit_digest(plan.model);
    const std::size_t steps = plan.model.history->undo.size();
    plan.click({0, 6000});
    EXPECT_EQ(test::edit_digest(plan.model), before) << k << ": the first click makes nothing";
    plan.click({3000, 6000});
    EXPECT_NE(plan.status.find(c.message), std::string::npos) << k << ": " << plan.status;
    // Room separators are among the editor's own annotations, which the
    // model digest leaves out.
    EXPECT_TRUE(test::edit_digest(plan.model) != before ||
                plan.model.gost.room_separators.size() == 1)
        << k;
    EXPECT_EQ(plan.model.history->undo.size(), steps + 1) << k << ": one undo step";
    if (c.ifc) {
      ASSERT_NE(plan.made(), nullptr) << k;
      EXPECT_TRUE(is_authored_element_id(plan.made()->id)) << k;
      if (*c.ifc) {
        EXPECT_EQ(plan.made()->ifc, c.ifc) << k;
      }
    } else {
      EXPECT_TRUE(plan.selection.empty()) << k << ": an annotation selects nothing";
    }
    // The tool waits for the next start point.
    EXPECT_EQ(plan.tool, Tool::line_of(c.kind)) << k;
    EXPECT_TRUE(plan.tool.points.empty()) << k;
    plan.model.undo();
    EXPECT_EQ(test::edit_digest(plan.model), before) << k << ": undo takes it back";
    EXPECT_TRUE(plan.model.gost.room_separators.empty()) << k;
  }
}

// 50 mm makes the element, anything shorter says why and drops the start;
// Escape after the first click leaves the model as it was.
TEST(LineElementTool, AShortSegmentOrEscapeMakesNothing) {
  const struct {
    double length;
    bool made;
  } cases[] = {{50, true}, {49.99, false}, {0, false}};
  for (const auto& c : cases) {
    LinePlan plan(LineKind::Railing);
    const std::string before = test::edit_digest(plan.model);
    plan.click({1000, 1000});
    plan.click({1000 + c.length, 1000});
    EXPECT_EQ(test::edit_digest(plan.model) != before, c.made) << c.length;
    if (!c.made) {
      EXPECT_EQ(plan.status, "Пролёт слишком короткий (< 50 мм).");
    }
    EXPECT_TRUE(plan.tool.points.empty()) << c.length;
  }
  LinePlan plan(LineKind::Beam);
  const std::string before = test::edit_digest(plan.model);
  plan.tool.points = {{0, 0}};
  plan.tool.started = true;
  plan.escape();
  EXPECT_TRUE(plan.tool.points.empty());
  EXPECT_EQ(test::edit_digest(plan.model), before);
}

// Framing drawn at the bar's default height (2700 mm over a cut at
// 1200 mm) shows on the plan it was drawn on as overhead lines along its
// whole length.
TEST(LineElementTool, FramingAtTheDefaultHeightShowsOverheadOnItsPlan) {
  for (const LineKind kind : {LineKind::Beam, LineKind::Truss}) {
    LinePlan plan(kind);
    ASSERT_EQ(plan.options.elevation_mm, 2700);
    plan.click({0, 6000});
    plan.click({4000, 6000});
    ASSERT_TRUE(plan.made()) << plan.status;
    const ElementId id = plan.made()->id;
    const auto edges = build_plan_edges(plan.model);
    double x0 = 1e9, x1 = -1e9;
    std::size_t lines = 0;
    for (const PlanSegment& s : collect_floor_plan_elements(plan.model, *edges, 0.0, {})) {
      if (s.element != id) continue;
      ++lines;
      EXPECT_EQ(s.cut, kOverheadLine);
      x0 = std::min({x0, s.a[0], s.b[0]});
      x1 = std::max({x1, s.a[0], s.b[0]});
    }
    EXPECT_GT(lines, 0u) << static_cast<int>(kind);
    EXPECT_NEAR(x0, 0, 1e-3);
    EXPECT_NEAR(x1, 4000, 1e-3);
    // The level above (10 ft) shows a truss reaching through its floor, not
    // the beam below it.
    if (plan.made()->hi[2] >= 10.0) continue;
    for (const PlanSegment& s : collect_floor_plan_elements(plan.model, *edges, 10.0, {}))
      EXPECT_NE(s.element, id);
  }
}

// Sizes the tool sets itself: a footing at least 400 × 600 with its base
// 800 below the level, a brace at most 180 square halfway up; a stair's
// note at its top end.
TEST(LineElementTool, FootingBraceAndStairTakeTheirOwnSizes) {
  LinePlan footing(LineKind::WallFoundation);
  footing.options.section_width_mm = 300;
  footing.options.section_height_mm = 500;
  footing.click({0, 6000});
  footing.click({3000, 6000});
  const Element& f = *footing.made();
  EXPECT_NEAR((f.hi[1] - f.lo[1]) * kFt, 400, 1e-3);
  EXPECT_NEAR(f.lo[2] * kFt, -800, 1e-3);
  EXPECT_NEAR((f.hi[2] - f.lo[2]) * kFt, 600, 1e-3);

  LinePlan brace(LineKind::Brace);
  brace.options.section_width_mm = 250;
  brace.options.elevation_mm = 3000;
  brace.click({0, 6000});
  brace.click({3000, 6000});
  const Element& b = *brace.made();
  EXPECT_NEAR((b.hi[1] - b.lo[1]) * kFt, 180, 1e-3);
  EXPECT_NEAR((b.hi[2] - b.lo[2]) * kFt, 180, 1e-3);
  EXPECT_NEAR(b.lo[2] * kFt, 1500, 1e-3);

  LinePlan stair(LineKind::Stair);
  const std::size_t notes = stair.model.text_notes.size();
  stair.click({0, 6000});
  stair.click({3000, 6000});
  ASSERT_EQ(stair.model.text_notes.size(), notes + 1);
  EXPECT_EQ(stair.model.text_notes.back().text, "▲ Вверх");
  EXPECT_EQ(stair.model.text_notes.back().at, (PlanPoint{3000, 6000}));
  EXPECT_EQ(stair.model.text_notes.back().level, 0u);
  stair.model.undo();
  EXPECT_EQ(stair.model.text_notes.size(), notes) << "the run and its note are one step";
}

// An opening dragged along a wall drawn since opening cuts it; off any
// wall the model's reason is given inside the tool's own words.
TEST(LineElementTool, AnOpeningIsCutAlongAWallOrRefused) {
  LinePlan plan(LineKind::WallOpening);
  ASSERT_TRUE(plan.model.apply_edit(edit::CopyWall{20, {0, 4, 0}, {10, 4, 0}, std::nullopt}));
  const std::string before = test::edit_digest(plan.model);
  plan.click({-5000, -5000});
  plan.click({-2000, -5000});
  EXPECT_EQ(plan.status.rfind("Проём в стене: ", 0), 0u) << plan.status;
  EXPECT_EQ(test::edit_digest(plan.model), before);
  plan.click({2 * kFt, 4 * kFt});
  plan.click({5 * kFt, 4 * kFt});
  EXPECT_EQ(plan.status, "Сквозной 3D-проём 914 мм × 2100 мм вырезан в стене.") << plan.status;
  ASSERT_EQ(plan.model.wall_bases.size(), 1u);
  EXPECT_EQ(plan.model.wall_bases.begin()->second.layout.openings.size(), 1u);
  plan.model.undo();
  EXPECT_EQ(test::edit_digest(plan.model), before);
}

}  // namespace
}  // namespace dorvek
