#pragma once

// Moving a straight wall sideways in the plan, or a copy of it, as the
// offset tool asks: a drafted wall moves with the leaves of its openings and
// its layout follows; a native wall (of the document or drawn since
// opening) goes through the journal; any other authored wall moves as an
// authored element. One undo step; the model changes only on success.

#include <expected>
#include <string>

#include "src/model/model.hpp"

namespace dorvek {

// The id of the wall now standing at the new place (the same id when
// moving, the copy's when copying), or a translated refusal. (dx, dy) feet.
[[nodiscard]] std::expected<ElementId, std::string> offset_wall(Model& model, ElementId wall,
                                                                double dx, double dy, bool copy);

}  // namespace dorvek
