#pragma once

// Grids drawn on a plan: two clicks give a grid from the first point to the
// second on the plan's level, named by the label the tool's options hold.
// A grid's name is what the project knows it by, so a label that is empty
// or that another grid already has draws nothing and says why; after a grid
// the label steps on ("1" to "2", "A" to "B"), ready for the next one. Each
// grid is one undo step, and the save writes it as a copy of the project's
// own grid.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "src/app/plan_tools/line_tools.hpp"

namespace dorvek {

void grid_tool_click(const LineToolContext& context, std::array<double, 2> point);

// The label after `label`: a number counts up, a last letter goes to the
// next one (Latin or Cyrillic capitals, then small ones); any other label
// is given back unchanged.
std::string next_grid_label(std::string_view label);

// The first label from `label` on, stepping as `next_grid_label` does, that
// none of `grids` has: the tool starts on it and steps to it after each
// grid, so that a project's own "1" does not refuse the first grid drawn.
// A label that cannot step past the taken ones is given back unchanged
// (the click then says it is taken).
std::string free_grid_label(const std::vector<GridLine>& grids, std::string_view label);

}  // namespace dorvek
