#pragma once

// New native linear dimensions between pairs of parallel grids, written into
// a Revit 2023 or 2026 project: each dimension's plan, level, grids,
// geometry and style found from the project's own records, its three
// records made from the release's calibrated prototype, all of them given
// to the write-back engine in one commit, and the written project reopened
// to prove that every dimension reads back with the parents and the
// geometry asked for. A refusal writes nothing. Lengths in feet.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_dimensions/dimension_calibration.hpp"
#include "quelmar/native_dimensions/grid_dimension_geometry.hpp"
#include "quelmar/writeback/commit_request.hpp"

namespace quelmar {

struct DimensionRequest {
  NewGridDimension dimension;
  std::optional<std::int64_t> owner_view;  // none: the level's default floor plan
  std::optional<std::int64_t> style;       // none: the plan's own dimensions' style
};

// The commit's report: its bytes and lists (an edit the commit left
// unapplied is listed by its label "LinearDimString {id}", and then nothing
// is read back). No requests: the bytes come back unchanged, unopened.
// MalformedData, besides the geometry's and the prototype's refusals:
// "native dimension authoring is unavailable for Revit {year}" (another
// release, or one the table holds no prototype for), "cannot resolve the
// project's native units record for dimensions", "no project level with a
// readable datum plane", "dimension id overflow", "view {view} is not a
// floor plan on level {level}", "no floor plan on level {level}", "the
// dimension elevation differs from the target level", "project has no
// matching continuous native linear DimensionStyle", "dimension {id} failed
// native parent dependency read-back", "dimension {id} failed native
// read-back".
RvtResult<CommitReport> create_native_dimensions(
    std::vector<std::uint8_t> bytes, std::span<const DimensionRequest> requests,
    std::span<const DimensionCalibration> calibrations = shipped_dimension_calibrations());

}  // namespace quelmar
