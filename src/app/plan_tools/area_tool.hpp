#pragma once

// The area measurement of the plan: the vertices of a polygon clicked one
// by one; a click on the first vertex (within 12 screen points) or Enter
// with three or more closes it, writes its area as a text note at the
// vertices' average (one undo step) and reports area and perimeter. While
// the vertices are clicked the plan shows the polygon and what it measures.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "src/app/commands/plan_tool.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/plan_view/plan_view_state.hpp"
#include "src/view3d/canvas_overlay.hpp"

namespace dorvek {

// The closed polygon's area (square metres, the shoelace sum) and perimeter
// (millimetres, the closing edge included); (0, 0) below two points.
std::pair<double, double> polygon_area_perimeter(std::span<const std::array<double, 2>> points);

struct AreaClickContext {
  Model& model;
  std::uint64_t level_index = 0;
  double scale = 0.1;  // screen points per millimetre
  commands::Tool& tool;
  std::string& status;
};
void area_tool_click(const AreaClickContext& context, std::array<double, 2> point);
// Enter: closes a polygon of three or more vertices; whether it did.
bool finish_area(const AreaClickContext& context);

// The polygon so far and, over the canvas, its area and perimeter by the
// pointer.
void paint_area_preview(CanvasOverlay& overlay, const PlanViewState& view,
                        const PlanCanvasRect& rect, const commands::Tool& tool, LengthUnit unit,
                        std::optional<std::array<float, 2>> pointer);

}  // namespace dorvek
