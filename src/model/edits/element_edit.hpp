#pragma once

// The element-level application of one journal command: what it changes in
// an element map (the model's `elements`, a batch's working map, or the map
// the regeneration rebuilds from `base`). `Model::apply_edit` runs it after
// its checks, the regeneration for every journalled command. It reads the
// model's `base`, `levels` and catalogue, appends the meshes of rebuilt
// walls to the catalogue and writes `SetParam` values of elements outside
// the map into `param_overrides`; on a refusal the map is as it was (new
// meshes may stay appended: callers cut the catalogue back).
//
// Copies take the id `next_id` and lower it by one, and copy their source
// as it stands in the map (every change journalled before them included).

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "src/model/model.hpp"

namespace dorvek {

// Parameters the wall edits write (Revit's built-in ids).
inline constexpr std::int64_t kWallTopOffsetParam = -1001109;  // WALL_TOP_OFFSET

[[nodiscard]] std::expected<void, std::string> rebuild_straight_wall(
    Model& model, std::map<ElementId, Element>& elements, const EditCommand& command,
    ElementId& next_id);

// The level a wall's top is bound to (1 and above), else none; and the
// offset above it (0 when unbound).
std::optional<ElementId> wall_top_level_id(const Element& wall);
double wall_top_offset(const Element& wall);

// The value of a parameter, or null.
const ParamValue* find_param(const Element& element, std::int64_t param);
void set_element_param(Element& element, std::int64_t param, ParamValue value);

// A command's parameter value as the model keeps it.
ParamValue to_param_value(const std::variant<std::int64_t, double, std::string>& value);

}  // namespace dorvek
