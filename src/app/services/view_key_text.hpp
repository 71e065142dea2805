#pragma once

// A view key as the project data stores it: the tag's number, a colon and
// the value in decimal ("0:2" is the floor plan of level 2, "3:41207" a
// saved 3D view); the default 3D view and the legend, which carry no value,
// are their tag alone ("2", "6"). An editor view keeps its 32-bit id. A
// category schedule hides no categories of its own and has no key text.

#include <optional>
#include <string>
#include <string_view>

#include "src/app/services/view_ref.hpp"

namespace dorvek {

std::optional<std::string> view_key_text(const ViewRef& view);

// The key a text names; none for any other text (an unknown tag, a value
// that is not a whole number, a schedule's tag, a value where the tag
// takes none).
std::optional<ViewRef> view_ref_from_key_text(std::string_view text);

}  // namespace dorvek
