#pragma once

// The export tool's DXF and SVG in an editor window: the plan line work of
// the model's first level (at elevation 0 without levels), written by the
// vector writers through the tool's own checks and guarded write. The plan
// line work belongs to the plan view, above the headless tools, so only the
// window, which has its views, offers these two formats.

#include <optional>
#include <string_view>

#include "src/json/value.hpp"
#include "src/mcp/http/editor_request.hpp"

namespace dorvek {

struct App;

// The reply of dorvek_export for the formats dxf and svg; none for any
// other tool, format or when no model is open (the shared tools answer).
std::optional<mcp::ToolReply> export_plan_drawing_tool(App& app, std::string_view name,
                                                       const json::JsonValue& arguments);

}  // namespace dorvek
