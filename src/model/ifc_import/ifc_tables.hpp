#pragma once

// File-wide information the IFC import reads before any element: the length
// unit and the relationships that place elements in storeys and doors or
// windows in walls, each collected once into a table keyed by entity id.
// The table is visited in ascending id order, so that where a file says a
// thing twice (two length units, an element in two structures) the result
// does not depend on hashing: the first length unit wins, a later
// relationship replaces an earlier one.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/model/ifc_import/step_file.hpp"

namespace dorvek {

inline constexpr double kFeetPerMetre = 3.280839895013123;

// The entity ids in ascending order.
std::vector<std::uint32_t> ifc_sorted_ids(const StepFile& file);

// Feet per length unit of the file: the first length unit of the unit
// assignments (SI units with their prefix, conversion-based units named
// inch or foot), else metres.
double ifc_length_factor(const StepFile& file);

struct IfcSpatialRelations {
  std::unordered_map<std::uint32_t, std::uint32_t> container_of;        // element -> structure
  std::unordered_map<std::uint32_t, std::uint32_t> host_of_opening;     // opening -> element
  std::unordered_map<std::uint32_t, std::uint32_t> opening_of_filling;  // door/window -> opening
};

IfcSpatialRelations collect_spatial_relations(const StepFile& file);

struct IfcImportStorey {
  std::string name;
  std::uint32_t id = 0;
  double elevation_feet = 0;
  friend bool operator==(const IfcImportStorey&, const IfcImportStorey&) = default;
};

// Every building storey: its name (or "Этаж #id", translated), its elevation
// (the attribute, else the z of its placement chain, else 0) in feet, sorted
// by elevation (stable, so equal elevations keep the id order).
std::vector<IfcImportStorey> read_ifc_storeys(const StepFile& file, double length_factor);

}  // namespace dorvek
