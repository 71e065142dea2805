#pragma once

// The storeys an exported file has, and the storey of each element.
//
// The building model keeps one storey element (class IFCBUILDINGSTOREY, the
// level's name, its "ElementId" and "LevelElevationFeet") per project level;
// older models and hand-made ones list their storeys in `building_storeys`
// instead. The file's storeys are the storey elements when there are any,
// else that list, else one "Level 1" at elevation 0. An element belongs to
// the storey its "Level" and "LevelElevationFeet" properties name (name and
// elevation, else the name, else the elevation), else to the storey of its
// `storey_index`, else to the first storey.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/ifc/ifc_model.hpp"

namespace quelmar {

struct ExportStorey {
  std::string name;
  double elevation_feet = 0;
  std::optional<std::int64_t> level_id;
  friend bool operator==(const ExportStorey&, const ExportStorey&) = default;
};

std::vector<ExportStorey> export_storeys(const IfcModel& model);

// A position in `storeys` (never empty).
std::size_t storey_of_element(const BuildingElement& element, const IfcModel& model,
                              const std::vector<ExportStorey>& storeys);

// The ASCII upper case of a class name.
std::string upper_class(std::string_view name);

}  // namespace quelmar
