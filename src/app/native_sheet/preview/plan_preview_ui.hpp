#pragma once

// The preview of a floor plan placed on a native sheet, drawn at the end of
// the sheet's properties: a choice of the sheet's readable floor plans and
// the chosen one fitted into a canvas with its crop, lines and grids. The
// drawing is built when the model, its revision or the sheet changes and
// kept between frames.

#include "src/model/model.hpp"

namespace dorvek::native_sheet {

// Draws nothing for a sheet without a readable floor plan.
void show_sheet_plan_preview(const Model& model, ElementId sheet);

}  // namespace dorvek::native_sheet
