#pragma once

// Every linear dimension of a project as its records show it: which view it
// belongs to, how many witnesses and segments it has, whether it has the
// one shape the dimension writers support, and the geometry of the ones
// that carry a dimension line. A writer needs one such record as the
// prototype of the dimensions it creates; this tells which projects hold one.

#include <cstdint>
#include <optional>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_dimensions/dimension_records.hpp"

namespace quelmar {

class RvtFile;

struct LinearDimensionFinding {
  std::int64_t id = 0;
  std::int64_t owner_view = -1;
  std::int64_t family = -1;   // the family document it belongs to, -1 for the project's own
  std::size_t witnesses = 0;  // targets of its witness references
  std::size_t segments = 0;
  std::optional<SupportedDimensionValue> supported;
  std::optional<NativeDimensionRecord> geometry;
};

// Ascending by id, the last stored copy of each. Errors are the
// container's; a record that does not decode is left out.
RvtResult<std::vector<LinearDimensionFinding>> read_linear_dimensions(const RvtFile& file);

}  // namespace quelmar
