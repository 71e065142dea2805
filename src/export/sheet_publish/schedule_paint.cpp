#include "src/export/sheet_publish/schedule_paint.hpp"

#include <algorithm>
#include <cstdint>
#include <set>

#include <fmt/format.h>

#include "src/export/sheet_publish/undrawn_texts.hpp"

namespace dorvek::native_sheet {

std::vector<std::string> paint_sheet_schedule(sheet_paint::SheetPainter& painter,
                                              const SheetSchedule& schedule,
                                              const SheetToTarget& to_target) {
  // The same thin pen as the title block's.
  const sheet_paint::Stroke pen{std::max(0.25 / 304.8 * to_target.scale, 0.5), kSheetInk};
  // A text keeps this much of its cell's width from either border.
  const double inset = 1.0 / 304.8;
  std::set<char32_t> unmapped;
  for (const ScheduleCell& cell : schedule.cells) {
    // The cell's corners on the sheet: its frame runs down from the origin.
    const SheetXY top_left{schedule.origin[0] + cell.x0, schedule.origin[1] - cell.y0};
    const SheetXY bottom_right{schedule.origin[0] + cell.x1, schedule.origin[1] - cell.y1};
    const sheet_paint::Point a = to_target(top_left), b = to_target(bottom_right);
    if (cell.grid_lines) painter.rectangle(a, b, std::nullopt, pen);
    if (cell.text.empty() || !(cell.text_height > 0)) continue;
    const sheet_paint::TextBlock block =
        painter.layout_text(cell.text, cell.text_height * to_target.scale);
    unmapped.insert(block.unmapped.begin(), block.unmapped.end());
    // The horizontal alignment as labels store it: 1 centre, 2 right, else
    // left; the text stands in the middle of the cell's height.
    const double room = b.x - a.x, margin = std::min(inset * to_target.scale, room / 4);
    double x = a.x + margin;
    if (cell.alignment == 1) x = a.x + (room - block.width) / 2;
    if (cell.alignment == 2) x = b.x - margin - block.width;
    const double y = a.y + (b.y - a.y - block.height) / 2;
    painter.text(block, {x, y}, kSheetInk, 0);
  }
  std::vector<std::string> left_out;
  if (!unmapped.empty()) left_out.push_back(characters_no_font_has(unmapped));
  return left_out;
}

}  // namespace dorvek::native_sheet
