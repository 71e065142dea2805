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
// The same into `out`, with `gaps` as room to work in: both keep what room
// they have, for a caller outlining many walls.
void wall_plan_outline(const JoinedWall& wall, std::vector<OutlineSegment>& out,
                       std::vector<JoinInterval>& gaps);

// Quadrilaterals right-from, right-to, left-to, left-from, ordered along the
// wall: n crossings give n + 1 pieces.
std::vector<std::array<JoinPoint, 4>> wall_footprint_pieces(const JoinedWall& wall);
void wall_footprint_pieces(const JoinedWall& wall, std::vector<std::array<JoinPoint, 4>>& out,
                           std::vector<std::array<JoinPoint, 4>>& crossings);

// The four edges of every piece, then the jambs of the cut openings.
std::vector<OutlineSegment> wall_piece_outline(const JoinedWall& wall);

}  // namespace dorvek
