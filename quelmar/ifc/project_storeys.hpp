#pragma once

// The storeys of a building model: one "IFCBUILDINGSTOREY" element per level
// of the project, named as the level is, carrying the level's id as its
// "ElementId" and its elevation (feet) as "LevelElevationFeet". The model's
// `building_storeys` list stays empty: storeys are elements here.

#include <cstdint>
#include <string>
#include <vector>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/ifc/ifc_model.hpp"

namespace quelmar {

class RvtFile;

struct ProjectLevel {
  std::int64_t id = 0;
  double elevation_feet = 0;
  std::string name;  // the level's name, "Level-<id>" when it has none
  friend bool operator==(const ProjectLevel&, const ProjectLevel&) = default;
};

// The project's levels, lowest first (ties by id): those of the geometry
// model when it knows their elevations, else those of the level records
// read from the file, whose elevations then also fill the geometry model's
// `level_elevation` so that elements find their level's height.
std::vector<ProjectLevel> project_levels(const RvtFile& file, ModelGeometry* geometry);

// Makes each level one storey element: an element already standing for the
// level (a global object of the level's id, or a proxy with its "ElementId")
// becomes it in place, else one is appended. Returns the number of storeys.
std::size_t add_storey_elements(const std::vector<ProjectLevel>& levels,
                                std::vector<IfcEntity>& entities);

// After the property attachment: a storey without "Level" or
// "LevelElevationFeet" gets them from its level.
void finish_storey_properties(const std::vector<ProjectLevel>& levels,
                              std::vector<IfcEntity>& entities);

}  // namespace quelmar
