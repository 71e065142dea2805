#pragma once

// Which types selected family instances may switch to, and the switch
// itself, for every place that offers it (the properties palette's type
// line, the MCP tools): one answer, so an agent is offered what the user is.

#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// The types every given instance may switch to (type id and name, by id),
// or the translated reason there are none: walls need their layers rebuilt,
// only freely placed family instances switch, and the types must share a
// family.
[[nodiscard]] std::expected<std::vector<std::pair<ElementId, std::string>>, std::string>
compatible_types(const Model& model, std::span<const ElementId> ids);

// Switches every given instance to `type` in one undo step, or refuses with
// the reason and leaves the model as it was: a type not offered to all of
// them is "Выбранный тип несовместим с одним или несколькими экземплярами.".
[[nodiscard]] std::expected<void, std::string> change_instance_types(Model& model,
                                                                     std::span<const ElementId> ids,
                                                                     ElementId type);

}  // namespace dorvek
