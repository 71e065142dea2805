#pragma once

// What the plan draws of one joined wall: its footprint's edges without the
// caps of joined ends and with its faces opened where joins and cut
// openings meet them, plus a jamb line across each cut opening; and the
// pieces of a wall between its crossings, which the compound-layer drawing
// outlines. Feet.

#include <array>
#include <vector>

#include "src/model/wall_joints/joined_wall.hpp"

namespace dorvek {

std::vector<OutlineSegment> wall_plan_outline(const JoinedWall& wall);

// Quadrilaterals right-from, right-to, left-to, left-from, ordered along the
// wall: n crossings give n + 1 pieces.
std::vector<std::array<JoinPoint, 4>> wall_footprint_pieces(const JoinedWall& wall);

// The four edges of every piece, then the jambs of the cut openings.
std::vector<OutlineSegment> wall_piece_outline(const JoinedWall& wall);

}  // namespace dorvek
