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

#include "src/model/ifc_import/ifc_mesh_basics.hpp"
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
  // element -> the openings voiding it, ascending (host_of_opening turned round)
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> openings_of_host;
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

// Representation item id -> the colour of the styles a styled item gives it
// (a later styled item of the same item replaces an earlier one).
std::unordered_map<std::uint32_t, std::uint32_t> collect_item_colours(const StepFile& file);

struct IfcPropertyPair {
  std::string name;   // trimmed, never empty
  std::string value;  // never empty
  friend bool operator==(const IfcPropertyPair&, const IfcPropertyPair&) = default;
};

// Object id -> the name/value pairs of its single-value property sets and
// element quantities (quantities in the file's own units, three decimals),
// all sets of an object one after the other.
std::unordered_map<std::uint32_t, std::vector<IfcPropertyPair>> collect_object_properties(
    const StepFile& file);

struct IfcImportGridLine {
  std::string tag;
  IfcPoint2 start_mm{};  // feet until the import converts them
  IfcPoint2 end_mm{};
  friend bool operator==(const IfcImportGridLine&, const IfcImportGridLine&) = default;
};

// Every axis of every grid as the straight line from the first to the last
// point of its curve, placed by the grid's placement (its z dropped), in
// feet; axes shorter than 0.1 ft are dropped.
std::vector<IfcImportGridLine> read_ifc_grid_lines(const StepFile& file, double length_factor);

}  // namespace dorvek
