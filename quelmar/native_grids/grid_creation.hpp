#pragma once

// New straight grids written into a project as copies of its own first plain
// grid: each copy gets the next free element id, the prototype's grid type,
// the caller's name and the caller's plan segment and elevations. All grids
// of one call go to the write-back engine in one commit; a request the
// writer refuses leaves nothing written. The caller re-reads the result.

#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_grids/grid_planes.hpp"
#include "quelmar/writeback/commit_request.hpp"

namespace quelmar {

// The commit's report (its bytes and its lists; edits the commit left
// unapplied are listed there by their label "Grid {name} ({id})"), or
// MalformedData: "invalid or duplicate native grid {name}" (a bound that is
// not finite, a bottom not below the top, a segment shorter than 1e-6 ft, a
// name that is blank or already used), "project has no native
// GridAttributes type", "no compatible straight grid prototype for Revit
// {year}" (no plain grid to copy), "grid id overflow". No grids: the bytes
// come back unchanged, unopened.
RvtResult<CommitReport> create_native_grids(std::vector<std::uint8_t> bytes,
                                            std::span<const NativeGrid> grids);

// The three edits (header, element, graphics) that copy `source` as `id`.
std::vector<RecordEdit> build_grid_copy_edits(const NativeGrid& grid, std::int64_t source,
                                              std::int64_t id, std::int64_t type);

// Whether the name holds nothing but Unicode white space (or nothing).
bool blank_grid_name(std::string_view name);

}  // namespace quelmar
