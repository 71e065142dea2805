#pragma once

// The rows of the wall-to-grid lock panel, each drawn where the cursor
// stands. They edit the panel's values in place and keep nothing between
// frames; the panel decides what the values mean. Labels go through `tr`.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "src/app/grid_lock_options/wall_grid_lock_options.hpp"

namespace dorvek {

// The items of the grid chooser's open list, one per choice in list order;
// a click makes that choice `selected`. True when the choice changed.
bool wall_grid_list_items(const std::vector<GridLockOption>& choices, std::size_t& selected);

// "Грань стены" with the items "−" (-1) and "+" (+1). True when `face`
// changed.
bool wall_grid_face_row(std::int8_t& face);

// "Отступ грани, мм" with a drag field on the offset: 1 per point dragged,
// three decimals shown, the value kept at full precision, no range.
bool wall_grid_offset_row(double& offset_mm);

// "Переместить ось {0}, мм" with a drag field like the offset's, then the
// button "Переместить", enabled only while `move_mm` is not 0: its click
// sets `move_requested`.
void wall_grid_move_row(std::string_view grid, double& move_mm, bool& move_requested);

}  // namespace dorvek
