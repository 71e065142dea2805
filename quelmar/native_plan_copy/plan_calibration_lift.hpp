#pragma once

// The calibration of new floor plans taken from a source project: the
// first floor plan laid out as a closure (ten consecutive elements of the
// closure's classes from the plan's id up, each with its three records),
// lifted with the check values that prove a project still holds the
// source's schema and, unchanged, every element the closure refers to. The
// calibration tool writes what this gives into the table the library ships.

#include "quelmar/base/error.hpp"
#include "quelmar/native_plan_copy/plan_calibration.hpp"

namespace quelmar {

class RvtFile;

// MalformedData "the calibration source is not a Revit 2023 project with
// checksum blocks", "no floor plan of the source is laid out as a plan
// closure" when no plan fits; reading errors pass through. The source and
// licence fields are left for the caller.
RvtResult<PlanCalibration> lift_plan_calibration(const RvtFile& source);

}  // namespace quelmar
