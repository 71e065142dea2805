#pragma once

// Doors and windows placed with one click into a straight wall the editor
// owns as geometry (a wall drawn since opening, or one that already holds
// drafted openings): the wall under the click takes an opening of the
// options' width, height and sill with its leaf, one undo step. While the
// pointer rests on such a wall a typed distance places the opening's
// centre that far along the wall from its start, so that a door can be
// put at an exact offset without a dimension drawn first. The preview
// shows where the opening would go, or a red ring where no wall takes it.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "src/app/commands/plan_tool.hpp"
#include "src/app/commands/tool_options.hpp"
#include "src/app/plan_tools/plan_tool_marks.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/plan_view/plan_view_state.hpp"
#include "src/view3d/canvas_overlay.hpp"

namespace dorvek {

// The placement tool is set for a door (0) or a window (1).
bool places_opening(const commands::Tool& tool, const commands::ToolOptions& options);

// How far from the click a wall is sought: 1.5 times the pick tolerance of
// 10 screen points, at least 10 and at most 400 mm.
double opening_search_tolerance(double scale);

// The wall a typed distance runs along: its start and the unit direction
// of its axis in plan millimetres.
struct OpeningAxis {
  ElementId wall = 0;
  std::array<double, 2> start{};
  std::array<double, 2> direction{};
};
// The axis of the wall that takes an opening at `pointer`, else of the wall
// remembered from an earlier frame while it still takes openings (so that
// what is typed stays while the pointer moves off the wall); the
// remembered wall follows.
std::optional<OpeningAxis> opening_axis(const Model& model, const PlanViewState& view,
                                        const commands::ToolOptions& options,
                                        const ElementIdSet& hidden, PlanToolMarks& marks,
                                        std::optional<std::array<double, 2>> pointer);

struct OpeningClickContext {
  Model& model;
  std::uint64_t level_index = 0;
  double scale = 0.1;  // screen points per millimetre of the plan clicked
  const commands::ToolOptions& options;
  std::set<std::int64_t>& selection;
  std::string& status;
  const ElementIdSet& hidden;
};
// The door or window at the point; the tool stays for the next one.
void opening_tool_click(const OpeningClickContext& context, std::array<double, 2> point);

void paint_opening_preview(CanvasOverlay& overlay, const PlanViewState& view,
                           const PlanCanvasRect& rect, const Model& model,
                           const commands::ToolOptions& options, const ElementIdSet& hidden,
                           std::array<double, 2> point);

// Where the leaf of an opening stands along its wall: the distance of the
// opening's centre from the wall's start (mm), when `leaf` is one.
std::optional<double> opening_leaf_offset_mm(const Model& model, ElementId leaf);

}  // namespace dorvek
