#pragma once

// Moving an existing straight grid of a Revit 2023 or 2026 project sideways,
// perpendicular to its own direction, by rewriting the origins of its two
// datum planes in place. The grid is named by the line the caller read: it
// must still carry that name and those extents. A grid that anything else
// refers to (a dimension measuring it, the project's grid intersection
// tracker, a sketch plane on it) is refused: those elements would keep the
// old position. So is a pinned grid and one whose records are not plain. The
// moved grid is read back before the bytes are returned.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_grids/grid_planes.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

inline constexpr std::int64_t kGridsCategory = -2000220;

// The new bytes, or MalformedData with the first failing step's text; a zero
// offset gives the input bytes once the grid is found.
RvtResult<std::vector<std::uint8_t>> move_native_grid(std::vector<std::uint8_t> bytes,
                                                      const NativeGrid& grid, double dx, double dy);

// The first other element (in partition order, header, element and graphics
// frames of each partition in turn) whose record bytes hold the grid id's
// `width` little-endian bytes: a search by bytes, so that no reference the
// decoder does not know escapes it.
RvtResult<std::optional<std::int64_t>> find_grid_dependent(const RvtFile& file,
                                                           std::int64_t grid_id, unsigned width);

// The three edits of a move, element record first, all labelled
// "move grid {id}".
std::vector<RecordEdit> build_grid_move_edits(std::shared_ptr<const std::set<std::int64_t>> types,
                                              const NativeGrid& grid, std::int64_t grid_id,
                                              double dx, double dy);

}  // namespace quelmar
