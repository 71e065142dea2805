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

// The project's own levels (no family or view owns them), lowest first, ties
// by id: those the geometry model read with the element records, else,
// without a geometry model, those of the file's level records.
std::vector<ProjectLevel> project_levels(const RvtFile& file, const ModelGeometry* geometry);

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
