#pragma once

// The wall creation tool: one straight wall copied from the model's wall
// template between two plan points in metres, on one of the model's levels,
// through the model's edit path.

#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "src/json/value.hpp"
#include "src/mcp/model_tools/tool_outcome.hpp"
#include "src/model/model.hpp"

namespace dorvek::mcp {

// [x_m, y_m] of the named argument, in feet; or the translated reason.
std::expected<std::array<double, 2>, std::string> parse_point_argument(
    const json::JsonValue& arguments, std::string_view key);

// {"created_ids", "dirty", "ok"}.
ToolOutcome mcp_tool_create_wall(Model& model, const json::JsonValue& arguments);

}  // namespace dorvek::mcp
