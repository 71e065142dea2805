#pragma once

// A schedule read from its view record drawn on the sheet: the borders of
// the cells that show grid lines and each cell's text, set at its stored
// height inside the cell.

#include <string>
#include <vector>

#include "src/export/sheet_paint/sheet_painter.hpp"
#include "src/export/sheet_publish/sheet_schedule.hpp"
#include "src/export/sheet_publish/title_block_paint.hpp"

namespace dorvek::native_sheet {

// What could not be drawn, in the current language: the characters no font
// has.
std::vector<std::string> paint_sheet_schedule(sheet_paint::SheetPainter& painter,
                                              const SheetSchedule& schedule,
                                              const SheetToTarget& to_target);

}  // namespace dorvek::native_sheet
