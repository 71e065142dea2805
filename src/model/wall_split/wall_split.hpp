#pragma once

// Splitting one straight wall at a point of its axis into two walls: the
// wall keeps its id and runs from its start to the point, and a copy of it
// (same type, base, top constraint, comments, an empty mark) runs on from
// the point to its end. Both changes are one batch of straight-wall commands,
// so the locks check them, the journal holds them together and one undo
// restores the single wall. Refusals are translated user texts; a refusal
// changes nothing. Feet.

#include <expected>
#include <string>

#include "src/model/model.hpp"

namespace dorvek {

// The point projected onto the wall's axis, at the wall's base elevation:
// at least 0.05 ft from either end, on a level axis, finite as a float.
[[nodiscard]] std::expected<Point3d, std::string> check_wall_split_point(const Model& model,
                                                                         ElementId wall,
                                                                         PlanPoint point_ft);

// The new wall's id, or why not. A wall drawn in this session, which the
// document has no record of yet, is split in its own entry instead: the new
// piece takes the next authored id and the mark "<name> #<id>", and one undo
// step of its own restores the single wall.
[[nodiscard]] std::expected<ElementId, std::string> split_wall(Model& model, ElementId wall,
                                                               PlanPoint point_ft);

}  // namespace dorvek
