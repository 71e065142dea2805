#pragma once

// The link tools of the window (dorvek_list_links, dorvek_link_elements,
// dorvek_reload_link): they answer for the links of the open saved project,
// so the window's links are first bound to that project's path.

#include <string_view>

#include "src/json/value.hpp"
#include "src/mcp/http/editor_request.hpp"

namespace dorvek {

struct App;

bool is_link_tool(std::string_view name);
// Refuses "Open a saved desktop RVT project." without an open model that has
// a path on disk; a rebind to a new host stays whatever the tool then does.
mcp::ToolReply run_link_tool(App& app, std::string_view name, const json::JsonValue& arguments);

}  // namespace dorvek
