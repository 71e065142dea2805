#pragma once

// What new native roofs are copied from: roofs lifted whole from named
// source files, each with that file's licence. A roof is lifted only when
// the footprint roof reader accepts it (one axis-aligned rectangle, flat,
// gable or hip, its sketch of four lines and ten dimensions on a plane bound
// to its level: 17 elements) and those 17 elements follow each other in the
// element table with the roof third, every part stored once. Every id,
// digest and record the roof writers use comes from this table; a project
// no entry fits is refused.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_creation/stored_definitions.hpp"

namespace quelmar {

inline constexpr std::size_t kRoofPrototypeElements = 17;

enum class RoofForm : std::uint8_t { Flat, GableAlongX, GableAlongY, Hip };

struct RoofCalibration {
  std::string source;   // the file the prototype was lifted from
  std::string licence;  // that file's terms
  RoofForm form = RoofForm::Flat;
  std::int64_t roof_type_id = 0;
  std::int64_t level_id = 0;
  double plane_elevation = 0;         // feet
  double pitch = 0;                   // radians; 0 for a flat roof
  std::int64_t first_element = 0;     // the prototype's element k is first_element + k
  std::array<double, 4> rectangle{};  // x0, y0, x1, y1 of the prototype, feet
  ShapePrototype prototype;
};

// The table the library ships.
std::span<const RoofCalibration> shipped_roof_calibrations();

// The entry lifted from roof `id` of the source. Refusals (MalformedData):
// "a Revit {year} project is no roof calibration source", the footprint
// roof reader's, "element {id}'s 17 elements are not consecutive with the
// roof third", "element {id} is not stored once with its three parts",
// "element {id}: the roof's type or level is not stored once". Read errors
// pass through.
RvtResult<RoofCalibration> lift_roof_calibration(const RvtFile& source, std::int64_t id,
                                                 std::string source_name, std::string licence);

}  // namespace quelmar
