#pragma once

// The line of a grid from the surface its record owns, when that surface is
// a straight vertical grid plane: origin, a horizontal unit x vector, the
// vertical as y vector, and the plane's (u, v) bounds in "m_Envelope". The
// grid stands on the plan segment the u bounds cut from the x direction and
// reaches from the lower to the upper v bound. Curved or tilted grids, and
// planes with a bound or axis that is not a finite number, give none.

#include <optional>
#include <string_view>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/native_records/native_grids.hpp"

namespace quelmar {

std::optional<GridLine> grid_line_of_plane(std::string_view name, const Object& plane);

}  // namespace quelmar
