#pragma once

// The model side of snapping a plan point: onto a face of a straight wall
// (the witness then names the wall, the side and the place along it, so a
// face dimension keeps measuring that face when the wall moves) or onto a
// grid axis. Plan millimetres throughout; wall lines are in feet and are
// scaled by 304.8. Called on every cursor move: one pass over the elements,
// arithmetic only, no allocation.

#include <cstddef>
#include <expected>
#include <set>
#include <span>
#include <string>

#include "src/model/model_records.hpp"
#include "src/model/records/face_dimension.hpp"

namespace dorvek {

struct PlanSnapResult {
  Witness witness;
  bool from_grid = false;
};

struct GridSnap {
  std::size_t grid = 0;  // index into the grid list
  PlanPoint foot{};
};

// The operations are members of `Model` (model.hpp):
// `snap_to_wall_faces`, `snap_plan_point` and the static `snap_to_grid_lines`.

}  // namespace dorvek
