#pragma once

// The grid writers' view of a straight grid's record: writing a grid's line
// into one of its two datum planes, and telling a plain grid (one that
// carries no view-, leader-, chain- or constraint-specific state, so that a
// copy or a move of its planes is all there is to it) from the rest.

#include <expected>
#include <string>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/native_records/native_grids.hpp"

namespace quelmar {

// The grid writers exchange a grid as the line the reader gives.
using NativeGrid = GridLine;

// Same name byte for byte, elevations within 1e-7 ft, ends within 1e-7 ft
// per coordinate in either order.
bool native_grid_eq(const NativeGrid& a, const NativeGrid& b);

// Origin at the start and the bottom, the x vector along the segment, the
// vertical as y vector and the (u, v) bounds [0, 0] .. [length, height].
// Refusals: "grid without UV bounds", "grid without UV corners", or the
// point writer's text; the plane may then be partly written.
std::expected<void, std::string> write_grid_to_plane(FieldList& plane, const NativeGrid& grid);

// No cell list, leader or chain membership; free end, bubble end and cut
// vector at the origin; no generating view; no constraints; reference points
// for new views all at the origin. A missing field makes it not plain.
bool is_plain_grid(const Object& root);

}  // namespace quelmar
