#pragma once

// The plan's GOST annotations drawn from points: a slope arrow and an
// insulation strip from their two ends, a filled or masking region and a
// revision cloud from two opposite corners, a north arrow from one click,
// and a spot elevation from one click, reading the height of the element
// under it (the top of a slab, roof, ceiling, ramp, stair or foundation,
// the bottom of anything else) or else the plan's level.
// Each is one record of the model's annotation lists and one undo step,
// reported on the status line; the two-point tools then wait for the next
// first point. One too small to read (a slope arrow under 20 mm, a region
// or cloud under 30 mm on either side, a strip under 40 mm) is dropped.

#include <array>
#include <cstdint>
#include <string>

#include "src/app/commands/plan_tool.hpp"
#include "src/app/commands/tool_options.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/plan_view/plan_view_state.hpp"
#include "src/view3d/canvas_overlay.hpp"

namespace dorvek {

bool is_gost_annotation_tool(commands::ToolKind kind);

struct GostAnnotationContext {
  Model& model;
  const PlanViewState& view;
  commands::Tool& tool;
  const commands::ToolOptions& options;
  std::string& status;
  const ElementIdSet& hidden;
};
void gost_annotation_click(const GostAnnotationContext& context, std::array<double, 2> point);

// The live tag: the element under the click (within 10 screen points) gets
// a tag whose label reads the element's mark, type or name each time the
// plan is drawn and which moves with the element; one undo step. A click
// on no element adds nothing and says so.
void live_tag_click(const GostAnnotationContext& context, std::array<double, 2> point);
// How far (mm, x and y) the tag's label stands from the click at a scale
// in screen points per millimetre.
std::array<double, 2> live_tag_offset_mm(double scale);

// The strip or the frame from the first point to the point, red while the
// click would drop it.
void paint_gost_annotation_preview(CanvasOverlay& overlay, const PlanViewState& view,
                                   const PlanCanvasRect& rect, const commands::Tool& tool,
                                   const commands::ToolOptions& options,
                                   std::array<double, 2> point);

}  // namespace dorvek
