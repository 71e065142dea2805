#pragma once

// The two read-only element tools: a filtered, paged element list and the
// full inspection of one element. Both read the model only.

#include <cstdint>
#include <string>

#include "src/json/value.hpp"
#include "src/mcp/model_tools/tool_outcome.hpp"
#include "src/model/model.hpp"

namespace dorvek::mcp {

// {"elements": [...], "offset", "returned", "total"}; never fails: malformed
// arguments fall back to their defaults (limit 50, 0 → 1, above 500 → 500).
json::JsonValue mcp_tool_query_elements(const Model& model, const json::JsonValue& arguments);

// Whether `id` names something of the open model an agent may inspect and
// set parameters on: an element, the project information, a type, or
// another record the document or the editor names. The inspection and the
// parameter edit answer for exactly these ids.
bool model_names_record(const Model& model, ElementId id);

// The element object; for another record the model names, its id, kind
// ("project_information", "type" or "record"), name and parameters with
// the element's other keys empty; else the translated "not found" text.
ToolOutcome mcp_tool_get_element(const Model& model, ElementId id);

// Doubles with four decimals (feet as stored), integers in decimal, texts as
// they are, ids as "#" and the decimal id.
std::string param_raw_text(const ParamValue& value);

// {"min": [x,y,z], "max": [x,y,z]} in metres; a coordinate that is not finite is null.
json::JsonValue bounds_m(const Element& element);

}  // namespace dorvek::mcp
