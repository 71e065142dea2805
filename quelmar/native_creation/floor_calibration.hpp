#pragma once

// What new native floors are copied from: floors lifted whole from named
// source files, each with that file's licence. A floor is lifted only when
// it has the form the rectangular floor writer reshapes: a Revit 2023 floor
// of one axis-aligned rectangle whose eight elements (sketch plane, sketch,
// the floor, four boundary lines, the span direction) follow each other in
// the element table, every part stored once. Every id, digest and record
// the floor writer uses comes from this table; the library ships what the
// lift gives on the known files, and a project no entry fits is refused.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_creation/stored_definitions.hpp"

namespace quelmar {

inline constexpr std::size_t kFloorPrototypeElements = 8;

struct FloorCalibration {
  std::string source;   // the file the prototype was lifted from
  std::string licence;  // that file's terms
  std::int64_t floor_type_id = 0;
  std::int64_t level_id = 0;
  double level_elevation = 0;         // feet
  double thickness = 0;               // feet
  std::int64_t first_element = 0;     // the prototype's element k is first_element + k
  std::array<double, 4> rectangle{};  // x0, y0, x1, y1 of the prototype, feet
  ShapePrototype prototype;
};

// The table the library ships.
std::span<const FloorCalibration> shipped_floor_calibrations();

// The entry lifted from floor `id` of the source. Refusals (MalformedData):
// "a Revit {year} project is no floor calibration source" (another release
// or no checksum blocks), the floor profile reader's, "element {id} is not
// one axis-aligned rectangle", "element {id}: floor sketch dependencies are
// unresolved", "element {id} and its sketch are not the eight consecutive
// elements of a floor prototype (...)" naming the ids found, "element {id} is not stored once with
// its three parts", "element {id}: the floor's type or level is not stored once". Read errors pass
// through.
RvtResult<FloorCalibration> lift_floor_calibration(const RvtFile& source, std::int64_t id,
                                                   std::string source_name, std::string licence);

}  // namespace quelmar
