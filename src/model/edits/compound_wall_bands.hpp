#pragma once

// The layer bands of a compound wall cut by a plan, in the wall's own
// coordinates (along its axis, across it), for the plan drawing; and which
// joined wall's bands continue around a corner at one end of it.
// Plan lengths are millimetres.

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quelmar/grep_mesh/element_info.hpp"
#include "src/model/model.hpp"

namespace dorvek {

using WallPoint = std::array<double, 2>;  // along, across (millimetres)
using WallSegment = std::array<WallPoint, 2>;

struct PlanEdge {
  PlanPoint a{}, b{};
  bool face = false;  // only these can stand for the wall's faces
};

struct CompoundWallBands {
  std::vector<double> boundaries;  // offsets across, from +thickness/2 towards -thickness/2
  std::vector<WallSegment> face_segments;
  std::vector<WallSegment> all_segments;
  ElementId element = 0;
  std::optional<ElementId> type_id;
  PlanPoint start{}, end{};
  PlanPoint direction{}, normal{};
  double length = 0, thickness = 0;
  // The walls joined at the start and at the end, while the stored axis
  // still matches the wall.
  const quelmar::WallEndNeighbors* end_neighbors = nullptr;
};

// Two lists of plan points walked in step: some pair 0.1 mm or more apart.
bool points_moved(std::span<const PlanPoint> a, std::span<const PlanPoint> b);

std::optional<CompoundWallBands> compound_wall_bands(const Model& model, const Element& wall,
                                                     ElementId info_key, double cut_height,
                                                     std::span<const PlanEdge> edges,
                                                     std::span<const PlanEdge> cut_outline);

// The one wall joined at end 0 (start) or 1 (end), the only one whose bands
// can turn the corner with this one's; and whether that wall's bands do (it
// joins this one back, is of the same type and turns to the same side).
// For callers that keep the plan's walls in their own table.
std::optional<ElementId> corner_partner(const CompoundWallBands& wall, int end);
bool turns_corner(const CompoundWallBands& wall, int end, const CompoundWallBands& partner);

// At end 0 (start) or 1 (end): the joined wall of the same type whose bands
// turn the corner with this one's, or null.
const CompoundWallBands* corner_continuation(
    const CompoundWallBands& wall, int end,
    const std::unordered_map<ElementId, CompoundWallBands>& plan_walls);

}  // namespace dorvek
