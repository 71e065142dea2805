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

// The definition's caption, else the built-in parameter's name, else
// "Параметр {0}" (translated).
std::string parameter_caption(const Model& model, std::int64_t param);

// The value as a reader expects it: texts as they are, integers in decimal,
// element ids by name ("<нет>" for -1), lengths (the definition's spec is a
// length) in millimetres, other numbers as stored.
std::string parameter_display_text(const Model& model, std::int64_t param, const ParamValue& value);

// The types every given instance may switch to (type id, name), or the
// translated reason there are none: walls need their layers rebuilt, only
// freely placed family instances switch, and the types must share a family.
std::expected<std::vector<std::pair<ElementId, std::string>>, std::string> compatible_types(
    const Model& model, std::span<const ElementId> ids);

// The arc of an editor arc wall whose three points make a circle; none for
// every other element.
std::optional<json::JsonValue> arc_wall_summary_json(const Model& model, ElementId id);

}  // namespace dorvek::mcp
