#pragma once

// The tool families after the core tools, in catalogue order: the two
// plug-in tools, the model actions (only the sheet listing without a
// window), arc wall creation and the Dynamo wall-join graph, and, for a
// window only, the linked-model, comment, review issue and wall-grid tools.

#include "src/json/value.hpp"

namespace dorvek::mcp {

// dorvek_plugin_sdk, dorvek_list_plugins.
json::JsonArray plugin_tool_definitions();
// dorvek_list_native_sheets; with `live` also dorvek_undo, dorvek_redo and
// dorvek_export_sheets_pdf.
json::JsonArray model_action_tool_definitions(bool live);
json::JsonValue arc_wall_tool_definition();
// The six arc-wall argument schemas, shared with the review "create_arc_wall" edit.
json::JsonValue arc_wall_properties_schema();
json::JsonValue wall_join_graph_tool_definition();
// dorvek_list_links, dorvek_link_elements, dorvek_reload_link.
json::JsonArray link_tool_definitions();
// dorvek_create_issue, dorvek_show_issue.
json::JsonArray comment_tool_definitions();
// dorvek_list_issues … dorvek_complete_issue (ten entries).
json::JsonArray review_tool_definitions();
// dorvek_inspect_wall_grid, dorvek_set_wall_grid_lock,
// dorvek_clear_wall_grid_lock, dorvek_move_locked_grid.
json::JsonArray wall_grid_tool_descriptors();

}  // namespace dorvek::mcp
