#pragma once

// The annotation symbols a floor plan placed on a sheet shows: read in the
// view's model feet, at the view's scale, and moved onto the sheet as the
// plan is, so that they are drawn as the sheet's own symbols are.

#include "src/export/sheet_publish/placed_plan_view.hpp"
#include "src/export/sheet_publish/title_block_drawing.hpp"

namespace dorvek::native_sheet {

// The symbol in sheet feet: its points placed as the plan places the
// model, its texts turned with the view and their sizes at its scale.
TitleBlockDrawing view_symbol_on_sheet(const TitleBlockDrawing& in_model,
                                       const PlacedPlanFrame& frame);

// Whether the view's annotation crop keeps a symbol placed at that model
// point (feet), bounds included; always without one.
bool annotation_crop_keeps_point(const PlacedPlanFrame& frame, SheetXY model_ft);

}  // namespace dorvek::native_sheet
