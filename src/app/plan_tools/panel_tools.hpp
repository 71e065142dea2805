#pragma once

// The two precast tools of the plan, one click each: cut the straight wall
// or rectangular slab under the pointer into panels of the set maximum
// length, or put a reinforcing mesh into the precast panel under it. The
// model makes the panels and the mesh; the tool picks, reports and selects
// what was made. Both stay active for the next element.

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "src/app/commands/plan_tool.hpp"
#include "src/app/commands/tool_options.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_view_state.hpp"

namespace dorvek {

struct PanelToolContext {
  Model& model;
  const PlanViewState& view;
  const commands::Tool& tool;
  const commands::ToolOptions& options;
  std::set<std::int64_t>& selection;
  std::string& status;
  const ElementIdSet& hidden;
};

bool is_panel_tool(commands::ToolKind kind);
// The prompt of the tool, which a click on nothing it takes shows again.
std::string_view panel_tool_prompt(commands::ToolKind kind);
void panel_tool_click(const PanelToolContext& context, std::array<double, 2> point);

}  // namespace dorvek
