#pragma once

// The views grid dimensions keep when they are carried into a copy of the
// project saved by another release: what the transfer reads of each of the
// two projects, and the view check over both (`grid_dimension_view`). A
// dimension whose view the copy does not hold as the same floor plan of the
// same level is not carried: written into another view it would be drawn
// where nobody placed it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_records/native_levels.hpp"

namespace quelmar {

class RvtFile;

// One project as the view check sees it.
struct GridDimensionProject {
  std::map<std::int64_t, std::int64_t> plan_view_levels;  // floor plan → its level
  std::map<std::int64_t, std::string> plan_view_names;
  std::vector<LevelElevation> levels;  // the project's levels with a datum plane
};

// The project's own floor plans (not those of loaded families, nor
// templates, nor elements its table does not list) and its levels. Errors of
// the class table, the element table or a partition pass through.
RvtResult<GridDimensionProject> read_grid_dimension_project(const RvtFile& file);

// A grid dimension of the source project: its level and the view it is
// drawn in.
struct CarriedGridDimension {
  std::int64_t level_id = 0;
  double level_elevation_ft = 0;
  std::int64_t view = 0;
};

// The view the dimension keeps in `target`: its own view when that is a
// floor plan on the dimension's level in both projects, under one name, and
// the level stands at its elevation in both; none otherwise.
std::optional<std::int64_t> carried_grid_dimension_view(const GridDimensionProject& source,
                                                        const GridDimensionProject& target,
                                                        const CarriedGridDimension& dimension);

}  // namespace quelmar
