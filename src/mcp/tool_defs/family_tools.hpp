#pragma once

// The tool families after the core tools that the MCP server defines itself:
// the two plug-in tools, the model actions (only the sheet listing without a
// window) and, for a window only, the comment and review issue tools. The
// wall, arc wall and linked-model entries are built by their subsystems.

#include "src/json/value.hpp"

namespace dorvek::mcp {

// dorvek_plugin_sdk, dorvek_list_plugins.
json::JsonArray plugin_tool_definitions();
// dorvek_list_native_sheets; with `live` also dorvek_undo, dorvek_redo and
// dorvek_export_sheets_pdf.
json::JsonArray model_action_tool_definitions(bool live);
// dorvek_create_issue, dorvek_show_issue.
json::JsonArray comment_tool_definitions();
// dorvek_list_issues … dorvek_complete_issue (ten entries).
json::JsonArray review_tool_definitions();

}  // namespace dorvek::mcp
