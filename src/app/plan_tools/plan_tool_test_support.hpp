#pragma once

// For the plan tools' tests: the small edit-test model on a plan whose
// linework is drawn from the model after every change, and the pointer's
// clicks and keys handed to the plan tool frame at plan points in feet.

#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "src/app/plan_tools/plan_tool_frame.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek::test {

// A wall drawn along y = 4 ft from x = 0 to 10 ft (a copy of wall 20), a
// door 3 ft from its start and an empty cut 7 ft from it: the drafted wall
// the editor rebuilds from its layout, and the door's leaf.
struct DraftedWallIds {
  ElementId wall = 0;
  ElementId door = 0;
};
inline DraftedWallIds add_drafted_wall(Model& m) {
  constexpr double kMm = 304.8;
  EXPECT_TRUE(m.apply_edit(edit::CopyWall{20, {0, 4, 0}, {10, 4, 0}, std::nullopt}));
  const auto span = locate_opening_span(m, 0, {3 * kMm, 4 * kMm}, 100, {900, 2100, 0}, {});
  DraftedWallIds out;
  out.door = *apply_drafted_openings(m, 0, **span, {900, 2100, 0}, true, false);
  out.wall = m.wall_bases.begin()->first;
  EXPECT_TRUE(cut_drafted_opening(m, out.wall, {7 * kMm, 4 * kMm}, 0, {600, 600, 900}));
  return out;
}

// The small model (wall 20 along x from (0, 0) to (10, 0) ft, 0.5 ft thick;
// instance 10 at (5, 5) ft) on a plan of 1 point per 10 mm whose linework
// is each wall's outline and the box of anything else, as the plan draws
// them, rebuilt after every change.
struct Plan {
  static constexpr double kFt = 304.8;
  Model model = test::small_model();
  PlanViewState view{0};
  PlanToolSession session;
  commands::Tool tool;
  commands::ToolOptions options = commands::ToolOptions::defaults();
  std::set<std::int64_t> selection;
  std::string status;
  ElementIdSet hidden;
  PlanCanvasRect rect{{0, 0}, {800, 600}};

  Plan() {
    set_current_language(Language::Russian);
    view.scale = 0.1;
    view.center_mm = {1500, 0};
    options.snaps_enabled = false;
    refresh();
  }
  void refresh() {
    view.segments.clear();
    for (const auto& [id, e] : model.elements) {
      if (e.wall_line) {
        const WallLine& l = *e.wall_line;
        const double dx = l.end[0] - l.start[0], dy = l.end[1] - l.start[1];
        const double len = std::hypot(dx, dy), h = l.thickness / 2;
        const double nx = -dy / len * h, ny = dx / len * h;
        const std::array<std::array<double, 2>, 4> c{{
            {(l.start[0] + nx) * kFt, (l.start[1] + ny) * kFt},
            {(l.end[0] + nx) * kFt, (l.end[1] + ny) * kFt},
            {(l.end[0] - nx) * kFt, (l.end[1] - ny) * kFt},
            {(l.start[0] - nx) * kFt, (l.start[1] - ny) * kFt},
        }};
        for (int k = 0; k < 4; ++k) view.segments.push_back({c[k], c[(k + 1) % 4], id, 1});
      } else if (std::isfinite(e.lo[0]) && std::isfinite(e.hi[0])) {
        // Anything else by the outline of its box.
        const double x0 = e.lo[0] * kFt, y0 = e.lo[1] * kFt, x1 = e.hi[0] * kFt, y1 = e.hi[1] * kFt;
        const std::array<std::array<double, 2>, 4> c{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
        for (int k = 0; k < 4; ++k) view.segments.push_back({c[k], c[(k + 1) % 4], id, 1});
      } else if (e.insert) {
        // Without a box, a 300 mm square round its insertion point.
        const double x = (*e.insert)[0] * kFt, y = (*e.insert)[1] * kFt;
        const std::array<std::array<double, 2>, 4> c{
            {{x - 150, y - 150}, {x + 150, y - 150}, {x + 150, y + 150}, {x - 150, y + 150}}};
        for (int k = 0; k < 4; ++k) view.segments.push_back({c[k], c[(k + 1) % 4], id, 0});
      }
    }
    view.hit_grid = PlanHitGrid::build(view.segments);
  }
  // A click on the canvas at a plan point (ft), then the plan drawn anew.
  PlanToolOutcome click_ft(std::array<double, 2> ft) {
    PlanToolInput in;
    in.rect = rect;
    in.hovered = true;
    in.pointer = plan_model_to_screen(view, rect, {ft[0] * kFt, ft[1] * kFt});
    in.clicked = true;
    const PlanToolOutcome out =
        plan_tool_frame(view, session, in, {model, tool, options, selection, status, hidden});
    refresh();
    return out;
  }
  PlanToolOutcome hover_ft(std::array<double, 2> ft) {
    PlanToolInput in;
    in.rect = rect;
    in.hovered = true;
    in.pointer = plan_model_to_screen(view, rect, {ft[0] * kFt, ft[1] * kFt});
    return plan_tool_frame(view, session, in, {model, tool, options, selection, status, hidden});
  }
  PlanToolOutcome escape() {
    PlanToolInput in;
    in.rect = rect;
    in.hovered = true;
    in.escape = true;
    return plan_tool_frame(view, session, in, {model, tool, options, selection, status, hidden});
  }
  const WallLine& wall(std::int64_t id) const { return *model.element(id)->wall_line; }
  // The one wall besides 20, when there is one.
  std::optional<std::int64_t> other_wall() const {
    for (const auto& [id, e] : model.elements)
      if (id != 20 && e.wall_line) return id;
    return std::nullopt;
  }
};

}  // namespace dorvek::test
