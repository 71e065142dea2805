#pragma once

// The MCP catalogue entries of the linked-model tools, which an editor
// window carries out on the links of its open project.

#include "src/json/value.hpp"

namespace dorvek::links {

// dorvek_list_links, dorvek_link_elements, dorvek_reload_link.
json::JsonArray link_tool_definitions();

}  // namespace dorvek::links
