// The dimension calibration the library ships; tools/dimension_calibration.cpp
// writes this file from a source dimension that fits. None does yet: every
// linear dimension of the known Revit 2023 and 2026 files is a family's or
// a sketch's, none a plain two-witness dimension placed in a floor plan.

#include "quelmar/native_dimensions/dimension_calibration.hpp"

namespace quelmar {

std::span<const DimensionCalibration> shipped_dimension_calibrations() { return {}; }

}  // namespace quelmar
