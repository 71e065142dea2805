#pragma once

// The strokes of a dimension figure on the plan's screen: its segments and
// its arc (an angle's), the arc as a polyline fine enough to read as round.

#include "src/model/dimension_figures.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/plan_view/plan_view_state.hpp"
#include "src/view3d/canvas_overlay.hpp"

namespace dorvek {

void paint_figure_strokes(const PlanViewState& view, CanvasOverlay& out, const PlanCanvasRect& rect,
                          const DimensionFigure& figure, Rgba8 colour, float width);

}  // namespace dorvek
