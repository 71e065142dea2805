#pragma once

// Learning how a door or window is stored along its wall from three
// revisions of a project, each saved by Revit right after the same new
// opening was placed on the same wall at another place: each revision is
// planned as an appended save against the base project, the three must
// agree on everything but a linear motion of the opening along the wall,
// and that motion is kept as a witness the placement interpolates.

#include <array>
#include <cstdint>
#include <span>

#include "quelmar/base/error.hpp"
#include "quelmar/native_openings/calibrated_opening_witness.hpp"

namespace quelmar {

// Refusals (MalformedData), in order: the appended-save planner's for each
// revision, "opening witnesses disagree on the project directory", the
// translation check's, "opening witnesses must show three distinct wall
// positions", and per moving record "non-placement change in native record
// {key}", the decoding texts, "native archive topology differs for {key}",
// "native opening object identities differ", "native placement object does
// not re-encode exactly", "unknown native opening class", "native placement
// field identities differ", "native placement field {class}.{field} does
// not follow the witnessed motion", "unrecognized native placement archive
// bytes changed"; then "opening witnesses lack a complete placement and cut
// change".
RvtResult<CalibratedOpeningWitness> calibrate_opening_placement(
    std::span<const std::uint8_t> base,
    const std::array<std::span<const std::uint8_t>, 3>& revisions, bool is_window,
    std::int64_t wall, std::int64_t opening);

}  // namespace quelmar
