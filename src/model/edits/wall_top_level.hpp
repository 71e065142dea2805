#pragma once

// The height of a wall whose top is bound to a level: the top at the level's
// elevation plus an offset, above a base at `base_z` (feet). Revit keeps
// elevations in single precision, so the top must lie above the base there
// too; otherwise the wall would have no height once written.

#include <expected>
#include <span>
#include <string>

#include "src/model/model.hpp"

namespace dorvek {

// Refused (translated) when the level is not one of Revit's own in `levels`
// or the top does not stand above the base.
[[nodiscard]] std::expected<double, std::string> wall_height_to_top_level(
    std::span<const Level> levels, ElementId top_level, double offset, double base_z);

}  // namespace dorvek
