// What each plan tool shows before its next click, and the selected wall's
// length and the pins the select tool shows, also once a wall's end is
// dragged, as the user sees them on the plan canvas of the desktop, tablet
// and phone layouts: the small model's linework and the tool's preview
// painted over it by the same routines the window runs, compared with small
// reference pictures. Each picture is saved as an artefact;
// DORVEK_UPDATE_REFERENCES=1 rewrites the references instead.

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/app/plan_tools/selection_marks.hpp"
#include "src/app/plan_tools/wall_end_drag.hpp"
#include "src/gpu/show_view3d.hpp"
#include "src/ui/screen_test_support.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;

OffscreenFrame* renderer() { return screen_test::offscreen_frame(); }

// The plan canvas of each layout: the window's width less nothing on a
// phone and a tablet, which have no side panels over the plan.
struct Layout {
  const char* name;
  int width, height;
};
constexpr Layout kLayouts[] = {{"desktop", 1500, 920}, {"tablet", 900, 700}, {"phone", 420, 760}};

struct Case {
  const char* name;
  Tool tool;
  std::vector<std::array<double, 2>> clicks;  // plan feet, before the pointer rests
  std::array<double, 2> pointer;              // where it rests, plan feet
  bool select_instance = false;               // instance 10 selected first
};

RgbaImage draw(const Layout& layout, const CanvasOverlay& overlay,
               const std::vector<PlanSegment>& segments, const PlanViewState& view,
               const PlanCanvasRect& rect) {
  const auto ui = [&] {
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    draw.AddRectFilled({0, 0}, {float(layout.width), float(layout.height)},
                       IM_COL32(255, 255, 255, 255));
    for (const PlanSegment& s : segments) {
      const auto a = plan_model_to_screen(view, rect, s.a);
      const auto b = plan_model_to_screen(view, rect, s.b);
      draw.AddLine({a[0], a[1]}, {b[0], b[1]}, IM_COL32(40, 40, 40, 255), 1.0f);
    }
    paint_canvas_overlay(draw, overlay);
  };
  return renderer()->render(layout.width, layout.height, ui, {{}, {}, {}});
}

// The plan canvas of the layout, the model's 10 by 13 ft filling most of
// its shorter side.
void fit_to(test::Plan& plan, const Layout& layout) {
  plan.rect = {{0, 0}, {float(layout.width), float(layout.height)}};
  plan.view.center_mm = {1500, 1700};
  plan.view.scale = std::min(layout.width, layout.height) / 5500.0;
}

void expect_reference(const RgbaImage& image, const std::string& name) {
  screen_test::expect_matches_reference(
      image, name, test_paths::source_dir() / "src/app/plan_tools/screen_tests/reference",
      test_paths::binary_dir() / "screenshots/plan_tool_previews");
}

TEST(ToolPreviewScreen, EachToolsPreviewInEveryLayout) {
  if (!renderer()) GTEST_SKIP() << "no display to draw on (run under Xvfb)";
  const Case cases[] = {
      {"wall", Tool::initial(ToolKind::Wall), {{0, 8}}, {9, 13}},
      {"detail_line", Tool::initial(ToolKind::DetailLine), {{1, 9}}, {8, 11}},
      {"measure", Tool::initial(ToolKind::Measure), {{0, -3}}, {10, -3}},
      {"move", Tool::initial(ToolKind::Move), {{5, 5}}, {8, 9}, true},
      {"rotate", Tool::initial(ToolKind::Rotate), {{5, 5}, {9, 5}}, {8, 9}, true},
      {"mirror", Tool::initial(ToolKind::Mirror), {{2, 3}}, {2, 12}, true},
      {"array", Tool::initial(ToolKind::Array), {{5, 5}}, {8, 5}, true},
      {"rectangle", Tool::initial(ToolKind::Rectangle), {{1, 7}}, {7, 12}},
      {"area", Tool::initial(ToolKind::AreaMeasure), {{1, 7}, {8, 7}}, {6, 12}},
      {"callout", Tool::initial(ToolKind::Callout), {{-1, -2}}, {6, 3}},
      {"section", Tool::initial(ToolKind::Section), {{-2, 2}}, {12, 2}},
      {"camera", Tool::initial(ToolKind::Camera), {{1, 12}}, {6, 4}},
      {"revision_cloud", Tool::initial(ToolKind::RevisionCloud), {{1, 7}}, {7, 11}},
      {"insulation", Tool::initial(ToolKind::Insulation), {{0, 10}}, {9, 10}},
  };
  for (const Layout& layout : kLayouts)
    for (const Case& c : cases) {
      const std::string name = std::string("preview_") + c.name + "_" + layout.name;
      test::Plan plan;
      fit_to(plan, layout);
      plan.tool = c.tool;
      if (c.select_instance) plan.selection = {10};
      for (const auto& p : c.clicks) plan.click_ft(p);
      const PlanToolOutcome out = plan.hover_ft(c.pointer);
      EXPECT_FALSE(out.overlay.shapes.empty()) << name << ": the tool shows no preview";
      EXPECT_EQ(plan.tool.kind, c.tool.kind) << name << ": the tool ended before its preview";
      const RgbaImage image = draw(layout, out.overlay, plan.view.segments, plan.view, plan.rect);
      expect_reference(image, name);
    }
}

// The one selected wall's temporary dimension and grips, with the
// instance pinned, in every layout.
TEST(ToolPreviewScreen, TheSelectedWallsLengthAndThePinsInEveryLayout) {
  if (!renderer()) GTEST_SKIP() << "no display to draw on (run under Xvfb)";
  for (const Layout& layout : kLayouts) {
    test::Plan plan;
    fit_to(plan, layout);
    plan.tool = Tool::initial(ToolKind::Select);
    plan.model.pinned.insert(10);
    CanvasOverlay marks;
    paint_selected_wall_dimension(marks, plan.model, plan.tool, {20}, plan.view, plan.rect);
    paint_pin_marks(marks, plan.model, plan.view, plan.rect);
    const RgbaImage image = draw(layout, marks, plan.view.segments, plan.view, plan.rect);
    expect_reference(image, std::string("selected_wall_") + layout.name);
  }
}

// A wall drawn with a door and a cut, its end dragged by the grip 2.5 ft
// further: the wall reaches the release point, the door and the cut stay
// where they were, and the grips and length are the new wall's.
TEST(ToolPreviewScreen, AWallWithADoorAfterItsEndIsDraggedInEveryLayout) {
  if (!renderer()) GTEST_SKIP() << "no display to draw on (run under Xvfb)";
  constexpr double kFt = 304.8;
  for (const Layout& layout : kLayouts) {
    test::Plan plan;
    fit_to(plan, layout);
    plan.tool = Tool::initial(ToolKind::Select);
    const test::DraftedWallIds drafted = test::add_drafted_wall(plan.model);
    plan.selection = {drafted.wall};
    plan.refresh();
    const auto at = [&](double x, double y) {
      return plan_model_to_screen(plan.view, plan.rect, {x * kFt, y * kFt});
    };
    const auto frame = [&](WallEndDragInput in) {
      in.rect = plan.rect;
      wall_end_drag_frame(
          plan.view, plan.session, in,
          {plan.model, plan.tool, plan.options, plan.selection, plan.status, plan.hidden});
    };
    WallEndDragInput press;
    press.pointer = press.press_pos = at(10, 4);
    press.pressed = true;
    frame(press);
    WallEndDragInput release;
    release.pointer = at(12.5, 4);
    frame(release);
    release.released = true;
    frame(release);
    plan.refresh();
    ASSERT_NE(plan.selection, std::set<std::int64_t>{drafted.wall})
        << layout.name << ": the wall was not lengthened: " << plan.status;
    CanvasOverlay marks;
    paint_selected_wall_dimension(marks, plan.model, plan.tool, plan.selection, plan.view,
                                  plan.rect);
    const RgbaImage image = draw(layout, marks, plan.view.segments, plan.view, plan.rect);
    expect_reference(image, std::string("dragged_wall_with_door_") + layout.name);
  }
}

}  // namespace
}  // namespace dorvek
