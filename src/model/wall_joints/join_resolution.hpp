#pragma once

// Which walls touch, and their joins: an L where exactly two ends meet
// (mitred, or square for collinear walls of nearly one thickness), a T where
// a free end lies on another wall's axis (trimmed to its face, which opens
// there), and a crossing where two axes cross inside both walls (the faces
// of both open; the thinner wall is interrupted). Anything ambiguous or
// unsafe is left unjoined and nothing is reported. Walls alike in all but
// their id (a copy left in place) are grouped and joined as the one wall
// they look like, each taking its joins.
//
// Neighbours are found through hash grids (16 ft cells for axes, 1 mm cells
// for ends), so the cost grows with the walls near each other, not with the
// square of all walls.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "src/model/wall_joints/joined_wall.hpp"

namespace dorvek {

// The pairs of walls (lower index first, ascending, no duplicates) whose
// axes lie in neighbouring 16 ft cells, whose plan boxes grown by 1 mm
// meet and whose heights overlap strictly.
std::vector<std::pair<std::uint32_t, std::uint32_t>> wall_candidate_pairs(
    std::span<const JoinedWall> walls);

// The walls connected by touching (an end on the other's axis, or crossing
// axes), as indices into the walls: each group in input order, the groups
// in the order of their first walls.
struct WallGroups {
  std::vector<std::uint32_t> members;  // group g is members[first[g] .. first[g + 1])
  std::vector<std::size_t> first;
  std::size_t size() const { return first.empty() ? 0 : first.size() - 1; }
  std::span<const std::uint32_t> group(std::size_t g) const {
    return {members.data() + first[g], first[g + 1] - first[g]};
  }
};
WallGroups connected_wall_groups(std::span<const JoinedWall> walls);

// The same groups with the walls moved into them; the order of the groups
// is not defined.
std::vector<std::vector<JoinedWall>> group_joined_walls(std::vector<JoinedWall> walls);

// Resolves the joins among the walls in place; nothing for fewer than two.
void resolve_wall_joins(std::vector<JoinedWall>& walls);

// Copies of the walls standing at height h (base < h <= top), and of those
// spanning the band heights[0]..heights[1] (base <= heights[0], top >=
// heights[1]; at least two heights), in group order.
std::vector<JoinedWall> walls_at_height(const std::vector<JoinedWall>& group, double h);
std::vector<JoinedWall> walls_spanning_band(const std::vector<JoinedWall>& group,
                                            const std::vector<double>& heights);

}  // namespace dorvek
