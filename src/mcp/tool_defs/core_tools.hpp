#pragma once

// The twenty core tools that open both catalogues: status and opening,
// levels and categories, element query and inspection, the six view tools of
// a window, parameter edits, wall creation, deletion, clashes, export and
// saving. Two texts follow the interface language active when they are built
// (the section box description and the category filter of the query).

#include "src/json/value.hpp"

namespace dorvek::mcp {

json::JsonArray core_tool_definitions();

}  // namespace dorvek::mcp
