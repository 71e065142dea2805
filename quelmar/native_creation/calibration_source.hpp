#pragma once

// The gate a calibration source passes before anything is lifted from it:
// the prototypes are Revit 2023 records in checksum-block streams, the one
// form the native writers were proven on.

#include <string_view>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"

namespace quelmar {

// MalformedData "a Revit {year} project is no {what} calibration source"
// for another release or a 2023 file without checksum blocks; errors of
// reading BasicFileInfo pass through.
RvtResult<void> require_calibration_source(const RvtFile& source, std::string_view what);

}  // namespace quelmar
