#pragma once

// Model lines and 3D model text, each one authored element of class
// IFCANNOTATION with its own undo step.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "src/model/model.hpp"

namespace dorvek {

// A 1 mm bar along the plan segment, on the level (elevation 0 past the
// levels); none for a point that is no finite number or a line shorter
// than 1e-6 mm.
std::optional<ElementId> place_model_line(Model& model, std::size_t level, const PlanPoint& start,
                                          const PlanPoint& end);

// The trimmed text's glyphs, `size_mm` (10–10000) per em, laid from
// `point` along plan x and raised `depth_mm` (1–1000) from the level.
// Refused with the reason for a size or depth out of range, an empty text,
// an unreadable font or a character the font lacks (the whole text then).
[[nodiscard]] std::expected<ElementId, std::string> place_model_text(
    Model& model, std::size_t level, const PlanPoint& point, std::string_view text, double size_mm,
    double depth_mm);

}  // namespace dorvek
