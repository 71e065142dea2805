/*
 * Draws a placed view's title: the line, the number bubble, the name and the scale. Positions are
 * worked out in sheet feet in the view's own frame, turned about its centre and then mapped to the
 * target. Sizes start from paper millimetres, and texts share the title block's anchored
 * placement.
 */
#include "src/export/sheet_publish/viewport_title.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "quelmar/base/units.hpp"

namespace dorvek::native_sheet {

std::string scale_caption(double scale) {
  // Written as !(scale > 0), the test also turns away zero and negative scales.
  if (!std::isfinite(scale) || !(scale > 0)) return {};
  const double denominator = std::round(1 / scale);
  // A tiny positive scale can still overflow to infinity when inverted.
  if (!std::isfinite(denominator)) return {};
  return fmt::format("1 : {:.0f}", denominator);
}

void paint_viewport_title(sheet_paint::SheetPainter& painter, const ViewportTitle& title,
                          const SheetToTarget& to_target, const PlanInk& ink,
                          std::set<char32_t>& unmapped) {
  // On screen a thin line or small text is kept from vanishing: 0.25 mm at one unit per mm becomes
  // 0.55. Other targets get the exact paper size.
  const auto size = [&](double mm, double screen_minimum) {
    const double units = mm * ink.units_per_mm;
    return ink.screen ? std::max(units, screen_minimum) : units;
  };
  using quelmar::kFeetPerMillimetre;
  // The label point's offset from the view's centre is kept in the view's
  // own frame and turned with it.
  const double m = title.label[0] - title.centre[0], o = title.label[1] - title.centre[1];
  const auto at = [&](double along, double across) {
    const SheetXY t = turned_on_sheet(title.orientation, {along, across});
    return to_target({title.centre[0] + t[0], title.centre[1] + t[1]});
  };
  const sheet_paint::Stroke pen{size(kTitleLineMm, 0.55), kSheetInk};
  painter.segment(at(m, o), at(m + title.length, o), pen);
  const sheet_paint::Point bubble = at(m - kTitleBubbleShiftMm * kFeetPerMillimetre, o);
  // The centre lies 5 mm before the line's start and the radius is 6 mm, so the white fill covers
  // the line's first millimetre. Drawing the bubble before the line would let the line show inside
  // it.
  painter.circle(bubble, kTitleBubbleRadiusMm * ink.units_per_mm, sheet_paint::Rgba{255, 255, 255},
                 pen);
  const bool turned = title.orientation == 1 || title.orientation == 2;
  const double angle = turned ? -std::numbers::pi / 2 : 0;
  const auto layout = [&](const std::string& text, double mm) {
    sheet_paint::TextBlock block = painter.layout_text(text, size(mm, 1));
    unmapped.insert(block.unmapped.begin(), block.unmapped.end());
    return block;
  };
  if (!title.detail_number.empty())
    draw_anchored_text(painter, layout(title.detail_number, kTitleNumberMm), bubble,
                       LabelAlign::Centre, LabelAlign::Centre, kSheetInk, angle);
  // The name stands on the line and the scale hangs below it; a view turned
  // clockwise reads them from the other side.
  const sheet_paint::Point anchor = at(m + kTitleNameShiftMm * kFeetPerMillimetre, o);
  // Orientations 1 and 2 share one text angle. For 1 the text runs against the title line, so it
  // ends at the anchor, and name and scale swap their alignments across it.
  const bool mirrored = title.orientation == 1;
  if (!title.name.empty())
    draw_anchored_text(painter, layout(title.name, kTitleNameMm), anchor,
                       mirrored ? LabelAlign::End : LabelAlign::Start,
                       mirrored ? LabelAlign::Start : LabelAlign::End, kSheetInk, angle);
  // A title left at the default scale of 0 has an empty caption and gets no scale text.
  if (const std::string caption = scale_caption(title.scale); !caption.empty())
    draw_anchored_text(painter, layout(caption, kTitleScaleMm), anchor,
                       mirrored ? LabelAlign::End : LabelAlign::Start,
                       mirrored ? LabelAlign::End : LabelAlign::Start, kSheetInk, angle);
}

}  // namespace dorvek::native_sheet
