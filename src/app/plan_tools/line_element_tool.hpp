#pragma once

// Elements drawn along a segment of two clicks on the plan: curtain walls
// and their mullions and transoms, railings, stairs, ramps, beams, trusses,
// braces, strip footings, bars, steel plates and connections, bolts, welds,
// path reinforcement, openings through a wall, reference planes, room
// separators and duct, pipe, cable tray and conduit runs (grids have their
// own tool, grid_tool.hpp). Each is made by the model's own operation, one
// undo step, and the tool waits for the next start point; a segment
// shorter than 50 mm, or a refusal of the model, changes nothing and says
// why.

#include <array>

#include "src/app/plan_tools/line_tools.hpp"

namespace dorvek {

// Below this the segment gives no element (mm); exactly this is drawn.
inline constexpr double kShortestLineElementMm = 50;

void line_element_click(const LineToolContext& context, std::array<double, 2> point);

}  // namespace dorvek
