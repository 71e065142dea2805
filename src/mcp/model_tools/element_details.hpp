#pragma once

// What the element inspection shows beyond the element's own fields: the
// arc of the editor's arc walls.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "src/json/value.hpp"
#include "src/model/model.hpp"

namespace dorvek::mcp {

// Parameter captions and value texts are the properties palette's own
// (param_info, format_param_value), so an agent reads what the user sees.

// The types an instance may switch to are the model's own answer
// (src/model/edits/type_change.hpp), the one the palette's type line offers.

// The arc of an editor arc wall whose three points make a circle; none for
// every other element.
std::optional<json::JsonValue> arc_wall_geometry_json(const Model& model, ElementId id);

}  // namespace dorvek::mcp
