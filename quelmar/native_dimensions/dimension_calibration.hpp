#pragma once

// What new native dimensions are copied from: per Revit release, one
// dimension element lifted whole from a named source file, with that file's
// licence. Every prototype record of the dimension writer is in this one
// table. The library ships none: no dimension of a known file has the shape
// a grid dimension is made from (a placed linear dimension whose witness
// references point to as many objects as the lifted element's, all of them
// plain), so every project is refused with the writer's own text rather
// than given records nobody verified.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_dimensions/dimension_prototype.hpp"

namespace quelmar {

class RvtFile;

struct DimensionCalibration {
  std::uint32_t release = 0;
  std::string source;   // the file the prototype was lifted from
  std::string licence;  // that file's terms
  std::int64_t source_element = 0;
  DimensionPrototype prototype;
};

// The table the library ships.
std::span<const DimensionCalibration> shipped_dimension_calibrations();

// The prototype of `release` in the table; none when it has no entry.
const DimensionPrototype* dimension_prototype_for(std::span<const DimensionCalibration> table,
                                                  std::uint32_t release);

// The linear dimension `id` of the source as a prototype: its three stored
// records and the number of objects its witness references point to.
// MalformedData "element {id} is not a linear dimension with three records"
// when the file does not store it so; reading errors pass on.
RvtResult<DimensionPrototype> lift_dimension_prototype(const RvtFile& source, std::int64_t id);

// The calibration entry of the source's release lifted from its dimension
// `id`, refused unless the dimension is one a grid dimension may be made
// from: MalformedData "a Revit {year} project is no dimension calibration
// source", the lift's refusal, "element {id} is a family's dimension",
// "element {id} is not placed in a floor plan", "element {id} is not a
// plain dimension of two witnesses" (the supported shape: two plain
// witnesses, one segment, every display flag at its default), or the
// prototype's own refusal of a trial dimension made from it.
RvtResult<DimensionCalibration> lift_dimension_calibration(const RvtFile& source, std::int64_t id,
                                                           std::string source_name,
                                                           std::string licence);

}  // namespace quelmar
