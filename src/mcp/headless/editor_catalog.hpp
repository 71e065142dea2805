#pragma once

// The catalogue both MCP servers of the editor answer from: every tool of
// the two lists with its schema, the handlers of the tools that run without
// a window, and the resources. Built once, on first use, for the process.

#include "src/mcp/rpc/tool_catalog.hpp"

namespace dorvek::mcp {

const McpCatalog& editor_catalog();

// Adds the editor's tools and resources to an empty catalogue (tests build
// their own).
void install_editor_catalog(McpCatalog& catalog);

}  // namespace dorvek::mcp
