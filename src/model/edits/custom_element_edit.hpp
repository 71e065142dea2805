#pragma once

// Journal commands on elements authored in the editor (ids of
// -1 000 000 000 000 and below). They never reach the document's journal:
// the authored entry in `custom_elements` changes, as one step of its own.

#include <expected>
#include <optional>
#include <string>

#include "src/model/model.hpp"

namespace dorvek {

// None when the command is not one on an authored element that this
// handles (SetParam, Move, Rotate, Place, Copy, Delete); else its result.
std::optional<std::expected<void, std::string>> apply_custom_element_edit(
    Model& model, const EditCommand& command);

}  // namespace dorvek
