#pragma once

// What covers a plan's room colour fills, as Revit hides them: the walls
// and columns where the cut plane (1.2 m above the level) cuts them, and the
// furniture, casework, fixtures, generic models and stairs standing between
// the level and the cut plane, seen from above. The result is the covered
// part of the fill as counter-clockwise triangles in model millimetres,
// which the placed plan paints white over its fills. It is computed from
// the model's meshes, so it follows the elements as they stand now.

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "src/app/native_sheet/room_fill_occlusion/fill_clipping.hpp"

namespace dorvek {
struct Model;
}

namespace dorvek::native_sheet {

// Feet above the level where a plan cuts the walls.
inline constexpr double kRoomFillCutHeightFt = 3.9370078740157477;

// `candidates` are the elements the plan draws; `fill` the fill's triangles
// (model millimetres). None of the fill covered without fill triangles.
std::vector<PlanTriangle> compute_room_fill_occlusion(const Model& model, double level_elevation_ft,
                                                      const std::set<std::int64_t>& candidates,
                                                      std::span<const FillTriangle> fill);

}  // namespace dorvek::native_sheet
