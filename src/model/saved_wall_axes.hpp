#pragma once

// Where a save leaves the walls of a session that moved, reshaped or copied
// walls: every wall whose axis differs from the document as read, with its
// axis now (feet). Empty when the journal places no wall. A save keeps the
// table as the model's `saved_wall_axes`, taken from the copy it wrote.

#include <array>
#include <map>

#include "src/model/model.hpp"

namespace dorvek {

std::map<ElementId, std::array<Point3d, 2>> wall_axes_to_save(const Model& model);

}  // namespace dorvek
