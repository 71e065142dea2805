#pragma once

// What the element inspection shows beyond the element's own fields: the
// caption and display text of a parameter, the types an instance may switch
// to, and the arc of the editor's arc walls.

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

// The types every given instance may switch to (type id, name), or the
// translated reason there are none: walls need their layers rebuilt, only
// freely placed family instances switch, and the types must share a family.
std::expected<std::vector<std::pair<ElementId, std::string>>, std::string> compatible_types(
    const Model& model, std::span<const ElementId> ids);

// The arc of an editor arc wall whose three points make a circle; none for
// every other element.
std::optional<json::JsonValue> arc_wall_summary_json(const Model& model, ElementId id);

}  // namespace dorvek::mcp
