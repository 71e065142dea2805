#pragma once

// The points and vectors of a new linear dimension between two parallel
// straight grids, from the grids and what the user picked: a witness on
// each grid and a point the dimension line passes through. Plan coordinates
// in feet; every point is written at the plan's level elevation.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "quelmar/base/error.hpp"
#include "quelmar/native_dimensions/dimension_records.hpp"
#include "quelmar/native_records/native_grids.hpp"

namespace quelmar {

// A dimension the editor asks for.
struct NewGridDimension {
  std::array<std::string, 2> grids;                  // grid A, grid B by name
  std::int64_t level_id = 0;                         // the level whose plan hosts it
  double elevation_feet = 0;                         // that level's elevation, the z of every point
  std::array<std::array<double, 2>, 2> witnesses{};  // on grid A, on grid B
  std::array<double, 2> placement{};                 // a point of the dimension line
};

struct GridDimensionGeometry {
  DimensionPoint grid_a_start{}, grid_a_end{}, grid_b_start{}, grid_b_end{};
  DimensionPoint witness_a{}, witness_b{};  // projected onto their grids
  DimensionPoint line_origin{};             // where the dimension line leaves grid A
  DimensionPoint direction{};               // unit, across the grids, from A towards B; z 0
  DimensionPoint segment_origin{};          // the middle of the line between the grids
  double value = 0;                         // the distance between the grids

  friend bool operator==(const GridDimensionGeometry&, const GridDimensionGeometry&) = default;
};

// The one grid of `grids` whose name equals `name` in any letter case and
// whose vertical extent holds the elevation (1e-6 ft of slack); MalformedData
// "grid {name} has no unique, visible native datum face on the plan" for
// none or more than one.
RvtResult<GridEntry> resolve_dimension_grid(std::span<const GridEntry> grids, std::string_view name,
                                            double elevation_feet);

// The geometry of the request between grids A and B. MalformedData, in the
// order checked: "dimension requires finite witness points and placement",
// "expected a nonzero straight grid", "dimension requires two parallel grid
// faces", "dimension requires two distinct grid faces" and "a captured
// witness no longer lies on its native grid" (more than 1e-4 ft off).
RvtResult<GridDimensionGeometry> compute_grid_dimension_geometry(const NewGridDimension& request,
                                                                 const GridLine& a,
                                                                 const GridLine& b);

}  // namespace quelmar
