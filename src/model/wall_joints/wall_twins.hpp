#pragma once

// Walls alike in everything but their id: a copy left where it was made,
// or the thousands a project grown by copies stacks in one place. The joins
// take each such set as its first wall and give the others its result: a
// stack would otherwise have each of its walls meet every other, in pairs
// kept in memory (the square of the stack), and leave every wall it touches
// unjoined as ambiguous, where a plan should show the one wall it looks like.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/model/wall_joints/joined_wall.hpp"

namespace dorvek {

struct WallTwins {
  // first[k]: the index of the first wall alike to wall k (k for a first).
  std::vector<std::uint32_t> first;
  // The firsts, ascending.
  std::vector<std::uint32_t> distinct;
};

// None when no two walls are alike (nothing is allocated for a small set).
// Only walls that touch themselves and stand above their base are ever
// taken as alike: any other (not finite, flat) meets nothing as itself.
std::optional<WallTwins> find_wall_twins(std::span<const JoinedWall> walls);

// Whether two walls are alike in every member but their id.
bool walls_alike(const JoinedWall& a, const JoinedWall& b);

}  // namespace dorvek
