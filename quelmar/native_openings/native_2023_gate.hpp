#pragma once

// The gate of the native door and window writers: they write records of the
// one schema they were proven on, so they take only Revit 2023 projects whose
// streams carry CRCFile checksum blocks. Each operation refuses with its own
// text, one text for both causes (another release, or no checksum blocks).

#include <string_view>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"

namespace quelmar {

// The refusals of the operations the gate guards.
inline constexpr std::string_view kOpeningCreationGate =
    "native hosted opening creation requires Revit 2023 CRCFile projects";
inline constexpr std::string_view kOpeningPlacementGate =
    "native hosted opening placement requires a Revit 2023 CRCFile project";
inline constexpr std::string_view kDoorTransferGate =
    "hosted door transfer requires Revit 2023 CRCFile projects";

inline constexpr std::uint32_t kNativeOpeningRelease = 2023;

// Success for a Revit 2023 file with checksum blocks (asked only of a 2023
// file), else MalformedData `refusal`. An unreadable or unparsable
// BasicFileInfo, and a failure to tell the framing, pass through. Only reads.
RvtResult<void> require_native_2023_project(const RvtFile& file, std::string_view refusal);

// The gate of opening creation, calibration and placement and of the
// hosted-wall copy.
inline RvtResult<void> check_native_opening_file(const RvtFile& file) {
  return require_native_2023_project(file, kOpeningCreationGate);
}

}  // namespace quelmar
