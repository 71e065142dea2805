#pragma once

// The MCP catalogue entries of the wall tools that need a saved Revit
// project: the Dynamo wall-join graph and the wall-to-grid locks.

#include "src/json/tool_definition.hpp"
#include "src/json/value.hpp"

namespace dorvek {

// dorvek_export_wall_join_graph.
json::ToolDefinition wall_join_graph_tool_definition();
// dorvek_inspect_wall_grid, dorvek_set_wall_grid_lock,
// dorvek_clear_wall_grid_lock, dorvek_move_locked_grid.
json::JsonArray wall_grid_tool_descriptors();

}  // namespace dorvek
