#pragma once

// The title of a view placed on a sheet: a line from the viewport's label
// point as long as the viewport stores, the detail number in a round
// bubble at its start, the view's name above the line and its scale below.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "src/export/sheet_paint/sheet_painter.hpp"
#include "src/export/sheet_publish/placed_plan_view.hpp"
#include "src/export/sheet_publish/title_block_paint.hpp"

namespace dorvek::native_sheet {

struct ViewportTitle {
  SheetXY centre{};   // the view's centre on the sheet, feet
  SheetXY label{};    // the label point on the sheet, feet
  double length = 0;  // the title line, sheet feet
  double scale = 0;   // sheet feet per model foot
  std::uint8_t orientation = 0;
  std::string name, detail_number;
};

// Paper millimetres of the title's parts.
inline constexpr double kTitleLineMm = 0.25, kTitleBubbleRadiusMm = 6, kTitleBubbleShiftMm = 5;
inline constexpr double kTitleNumberMm = 6, kTitleNameMm = 5, kTitleScaleMm = 3,
                        kTitleNameShiftMm = 2;

// "1 : 100" for a view drawn at a hundredth; empty for a scale that is not a
// positive number.
std::string scale_caption(double scale);

// Draws the title; the characters of its texts no font has are added to
// `unmapped`.
void paint_viewport_title(sheet_paint::SheetPainter& painter, const ViewportTitle& title,
                          const SheetToTarget& to_target, const PlanInk& ink,
                          std::set<char32_t>& unmapped);

}  // namespace dorvek::native_sheet
