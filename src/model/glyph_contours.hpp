#pragma once

// Which glyph contour encloses which, when a text outline becomes 3D model
// text: an outer contour has no parent, the hole of a ring-shaped letter has
// the outer contour, and a contour inside a hole has the hole (the smallest
// enclosing contour of larger area).

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace dorvek {

using GlyphContour = std::vector<std::array<float, 2>>;  // closed: the last joins the first

// For each contour of `contours` (contour i uses area entry
// `first_area_index` + i), the index into `all` of its parent, or none.
// Candidates are the contours of `all` of strictly larger absolute area
// (area entry j for `all[j]`) that an even-odd ray test from the contour's
// first vertex towards +x finds enclosing it.
void contour_parents(std::span<const GlyphContour> contours, std::span<const GlyphContour> all,
                     std::span<const float> areas, std::size_t first_area_index,
                     std::vector<std::optional<std::size_t>>& out);

}  // namespace dorvek
