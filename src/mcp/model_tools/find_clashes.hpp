#pragma once

// The clash tool of agents: the model's 3D clash detection between two sets
// chosen by one category-group label each, with a tolerance and a clearance
// in millimetres, answering with the counts and the first clashes. It
// changes nothing and keeps nothing between calls; malformed arguments fall
// back to their defaults, so it has no error of its own.

#include "src/json/value.hpp"
#include "src/model/model.hpp"

namespace dorvek::mcp {

// {"clashes": [rows], "pairs_tested", "returned", "total"}. A row:
// a_category, a_id, b_category, b_id, distance_mm, kind, overlap_size_mm,
// penetration_mm (millimetres to one decimal), point_m (metres to three).
json::JsonValue mcp_tool_find_clashes(const Model& model, const json::JsonValue& arguments);

}  // namespace dorvek::mcp
