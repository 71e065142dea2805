#pragma once

// A title block drawn through a sheet painter: its lines in ink and each
// label whose parameter has a value, in the fonts both targets share. The
// same routine serves the PDF page and the sheet's tab.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "src/export/sheet_paint/sheet_painter.hpp"
#include "src/export/sheet_publish/title_block_drawing.hpp"

namespace dorvek::native_sheet {

// Sheet feet to target units: `scale` units per foot, the sheet point
// `origin` at the target's top-left corner, y turned downwards.
struct SheetToTarget {
  SheetXY origin{};  // the top-left sheet point (min x, max y)
  double scale = 1;
  sheet_paint::Point operator()(SheetXY p) const {
    return {(p[0] - origin[0]) * scale, (origin[1] - p[1]) * scale};
  }
};

inline constexpr sheet_paint::Rgba kSheetInk{0x24, 0x24, 0x24};

// A laid-out text placed by the point of its box its alignment names (Start
// is the left or top side before the turn), turned about that point by
// `angle` (clockwise on the target).
void draw_anchored_text(sheet_paint::SheetPainter& painter, const sheet_paint::TextBlock& block,
                        sheet_paint::Point anchor, LabelAlign horizontal, LabelAlign vertical,
                        sheet_paint::Rgba colour, double angle);

// A label's text: each part whose parameter has a value with its prefix
// and suffix, after a line feed or its spaces when text precedes it. The
// parameters without a value (or with an empty one) give nothing and are
// added to `without_value`.
std::string label_text(const std::vector<LabelPart>& parts,
                       const std::map<std::int64_t, std::string>& values,
                       std::set<std::int64_t>& without_value);

// Labels show the sheet's `values`, else the symbol's own parameters.
// The parts left out, one text each in the current language: labels whose
// parameter has no value (never drawn with the family's sample text) and
// characters no font has.
std::vector<std::string> paint_title_block(sheet_paint::SheetPainter& painter,
                                           const TitleBlockDrawing& drawing,
                                           const std::map<std::int64_t, std::string>& values,
                                           const SheetToTarget& to_target);

}  // namespace dorvek::native_sheet
