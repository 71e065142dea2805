#pragma once

// The distance the lock panel is editing, shown on the plan while the panel
// is current: a line from the middle of the wall's chosen face across to
// the grid, a dot at each end and the distance beside it.

#include <array>
#include <functional>
#include <optional>

#include "src/app/wall_grid_constraints/wall_grid_lock_panel.hpp"
#include "src/model/length_units.hpp"
#include "src/model/model.hpp"

struct ImDrawList;

namespace dorvek {

// Plan millimetres: the middle of the chosen face, and the point of the
// grid straight across from it; the face's measured offset.
struct WallGridLockPreview {
  std::array<double, 2> face{};
  std::array<double, 2> grid{};
  double offset_mm = 0;
};

// None unless the panel belongs to this model, was built at its revision,
// offers the grid chosen, and the wall and the grid's direction are known.
std::optional<WallGridLockPreview> wall_grid_lock_preview(const WallGridLockWindow& window,
                                                          const Model& model);

// Draws the preview; `to_screen` maps plan millimetres to the screen.
void paint_wall_grid_lock_preview(
    ImDrawList& draw, const WallGridLockPreview& preview, LengthUnit unit,
    const std::function<std::array<float, 2>(std::array<double, 2>)>& to_screen);

}  // namespace dorvek
