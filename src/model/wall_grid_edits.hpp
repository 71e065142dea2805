#pragma once

// Locking a straight native wall to a straight native grid, and moving a
// grid with the walls locked to it: each change is one undo step and raises
// the model revision. Distances are millimetres measured along the grid's
// positive normal (grid_positive_normal), as the lock records keep them.
// Refusals are interface texts (Russian); nothing changes on a refusal.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "src/model/model.hpp"

namespace dorvek {

// The one grid of that exact name among the document's straight grids.
struct NativeGrid {
  std::int64_t id = 0;
  const GridRecord* record = nullptr;
};
[[nodiscard]] std::expected<NativeGrid, std::string> find_native_grid(const Model& model,
                                                                      std::string_view name);

// Why the open document takes no lock changes at all (stored locks it
// cannot read, or a release or file type without locks), or none.
std::optional<std::string> wall_grid_support_refusal(const Model& model);

// How a wall's two faces lie relative to a grid, as the grid will stand
// once saved.
struct WallGridFaces {
  std::string grid;
  std::array<double, 2> positive_normal{};
  double minus_face_offset_mm = 0;
  double plus_face_offset_mm = 0;
};
// Refused unless the document takes locks, `face` is -1 or 1, the wall is
// a saved straight wall the axis edits accept, standing free of joins and
// dependents, parallel to the one straight grid of that name, on a level
// the grid reaches.
[[nodiscard]] std::expected<WallGridFaces, std::string> inspect_wall_grid(const Model& model,
                                                                          ElementId wall,
                                                                          std::string_view grid,
                                                                          int face);

std::optional<WallGridLock> wall_grid_lock(const Model& model, ElementId wall);

// Holds face `face` (-1 or 1) of the wall at `offset_mm` from the grid,
// moving the wall across the grid first when its face lies elsewhere.
[[nodiscard]] std::expected<void, std::string> set_wall_grid_lock(Model& model, ElementId wall,
                                                                  std::string_view grid, int face,
                                                                  double offset_mm);
// The wall keeps its place.
[[nodiscard]] std::expected<void, std::string> clear_wall_grid_lock(Model& model, ElementId wall);
// Why the native save cannot move the grid by `shift_mm` from where the file
// has it (a label and a reason, as the save lists what it cannot write), or
// none when it can: the move is tried on a private copy of the file the
// model was read from. The grid move refuses up front with it, so that a
// move the user sees is one the save keeps.
struct GridMoveRefusal {
  std::string label;
  std::string reason;
};
std::optional<GridMoveRefusal> native_grid_move_refusal(const Model& model, const GridRecord& grid,
                                                        double shift_mm);
// The grid and every wall locked to it move by `delta_mm` along its normal.
// Refused when a lock no longer matches its grid by both name and id, when a
// locked face has drifted off its lock by more than 0.3 mm, when a dimension
// drawn in this session measures from the grid, and when the save could not
// write the move.
[[nodiscard]] std::expected<void, std::string> move_locked_grid(Model& model, std::string_view grid,
                                                                double delta_mm);

}  // namespace dorvek
