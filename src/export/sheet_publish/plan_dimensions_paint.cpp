/*
 * Picks the dimensions a placed plan shows and draws them as strokes and texts on a target.
 * Figures stay in model millimetres until they are mapped into view feet, where the annotation
 * crop applies, and only then go through the sheet to the target. Text direction is worked out in
 * target coordinates, with y down, so it already includes the view's turn. A figure's strokes and
 * label point are both resolved before its first stroke is painted, so a rejected figure leaves no
 * partial drawing.
 */
#include "src/export/sheet_publish/plan_dimensions_paint.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "src/export/vector/vector_drawing.hpp"

namespace dorvek::native_sheet {

std::vector<DimensionFigure> placed_plan_dimensions(const Model& model, std::size_t level_index,
                                                    std::int64_t view,
                                                    const ViewVisibility& visibility) {
  std::vector<DimensionFigure> shown = model.plan_dimensions(level_index, true, view);
  // A figure with no source id is asked about as element 0.
  std::erase_if(shown, [&](const DimensionFigure& f) {
    return !shows_annotation(visibility, kDimensionsCategory, f.source_id.value_or(0));
  });
  return shown;
}

std::optional<std::vector<std::array<SheetXY, 2>>> dimension_view_strokes(
    const PlacedPlanFrame& frame, const DimensionFigure& figure) {
  std::vector<std::array<SheetXY, 2>> out;
  // Returning from the lambda doesn't leave the function, so a bad point is remembered here and
  // drops the whole result after the loops.
  bool finite = true;
  const auto add = [&](std::array<double, 2> a_mm, std::array<double, 2> b_mm) {
    const SheetXY a = placed_plan_view_point(frame, a_mm), b = placed_plan_view_point(frame, b_mm);
    // Tested before the crop, so a figure with one bad point is rejected whole instead of losing
    // just that segment.
    if (!finite_point(a) || !finite_point(b)) {
      finite = false;
      return;
    }
    if (!frame.annotation_crop) {
      out.push_back({a, b});
      return;
    }
    const auto& c = *frame.annotation_crop;
    if (const auto kept = clip_segment_to_rect({c[0], c[1]}, {c[2], c[3]}, a, b))
      out.push_back(*kept);
  };
  for (const auto& s : figure.segments) add({s[0], s[1]}, {s[2], s[3]});
  if (figure.arc) {
    const DrawingArc arc = drawing_arc(*figure.arc);
    if (!finite_arc(arc)) return std::nullopt;
    for (const DrawingSegment& chord : arc_chords(arc)) add(chord.start, chord.end);
  }
  if (!finite) return std::nullopt;
  return out;
}

bool annotation_crop_keeps(const PlacedPlanFrame& frame, const DimensionFigure& figure) {
  if (!frame.annotation_crop) return true;
  const auto& c = *frame.annotation_crop;
  const SheetXY p = placed_plan_view_point(frame, figure.label_at);
  return p[0] >= c[0] && p[0] <= c[2] && p[1] >= c[1] && p[1] <= c[3];
}

std::optional<std::array<double, 2>> dimension_text_direction(std::array<double, 2> a,
                                                              std::array<double, 2> b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double length = std::hypot(dx, dy);
  // Written as a negated comparison so that NaN, which fails every comparison, is refused along
  // with zero.
  if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
  // Both components change sign when the line runs leftwards: dx = -4, dy = 3 gives (0.8, -0.6),
  // the same line read from its left end.
  const double x = std::abs(dx) / length, y = dx < 0 ? -dy / length : dy / length;
  // Near upright, the sign of dx is mostly rounding and could flip the text, so both ways of
  // drawing the line give up, which is -y here.
  if (x < 1e-6) return std::array<double, 2>{0, -1};
  return std::array<double, 2>{x, y};
}

std::size_t paint_plan_dimensions(sheet_paint::SheetPainter& painter, const PlacedPlanFrame& frame,
                                  const std::vector<DimensionFigure>& dimensions,
                                  const SheetToTarget& to_target, const PlanInk& ink,
                                  std::set<char32_t>& unmapped) {
  const auto size = [&](double mm, double screen_minimum) {
    const double units = mm * ink.units_per_mm;
    return ink.screen ? std::max(units, screen_minimum) : units;
  };
  const sheet_paint::Stroke line{size(kDimensionLineMm, 0.55), kSheetInk};
  const double text_size = size(kDimensionTextMm, 1);
  // Unlike line width and text size, the lift has no screen minimum.
  const double lift = kDimensionLiftMm * ink.units_per_mm;
  const auto on_target = [&](SheetXY v) {
    return to_target(placed_plan_sheet_point_of_view(frame, v));
  };
  std::size_t left_out = 0;
  for (const DimensionFigure& figure : dimensions) {
    const auto strokes = dimension_view_strokes(frame, figure);
    const SheetXY label_at = placed_plan_view_point(frame, figure.label_at);
    if (!strokes || !finite_point(label_at)) {
      ++left_out;
      continue;
    }
    for (const auto& [a, b] : *strokes) painter.segment(on_target(a), on_target(b), line);
    const std::string& text = shown_label(figure);
    // The strokes are already painted, so only the text is dropped, and the figure isn't counted
    // as left out.
    if (text.empty() || !annotation_crop_keeps(frame, figure)) continue;
    const sheet_paint::TextBlock block = painter.layout_text(text, text_size);
    unmapped.insert(block.unmapped.begin(), block.unmapped.end());
    const sheet_paint::Point at = on_target(label_at);
    std::optional<std::array<double, 2>> along;
    // A measure line with no usable length or a non-finite end gives no direction, and the text
    // falls back to the view's orientation below.
    if (figure.measure_line) {
      const sheet_paint::Point a =
          on_target(placed_plan_view_point(frame, (*figure.measure_line)[0]));
      const sheet_paint::Point b =
          on_target(placed_plan_view_point(frame, (*figure.measure_line)[1]));
      along = dimension_text_direction({a.x, a.y}, {b.x, b.y});
    }
    if (along) {
      // Its middle bottom a millimetre off the line, on the side it reads
      // above.
      const auto [x, y] = *along;
      // The offset is the direction turned a quarter: (1, 0) moves the text up by the lift, and
      // (0, -1) moves it left.
      draw_anchored_text(painter, block, {at.x + y * lift, at.y - x * lift}, LabelAlign::Centre,
                         LabelAlign::End, kSheetInk, std::atan2(y, x));
      continue;
    }
    // Without a line to read along the text stands as the view is turned:
    // above its point, or beside it reading up the sheet.
    switch (frame.orientation) {
      // The view's up points right on the sheet, so the lift goes right. The text's own up points
      // left, so its top edge is the one held near the point.
      case 1:
        draw_anchored_text(painter, block, {at.x + lift, at.y}, LabelAlign::Centre,
                           LabelAlign::Start, kSheetInk, -std::numbers::pi / 2);
        break;
      // The view's up points left, the same way as the text's own, so its bottom edge is held
      // instead.
      case 2:
        draw_anchored_text(painter, block, {at.x - lift, at.y}, LabelAlign::Centre, LabelAlign::End,
                           kSheetInk, -std::numbers::pi / 2);
        break;
      default:
        draw_anchored_text(painter, block, {at.x, at.y - lift}, LabelAlign::Centre, LabelAlign::End,
                           kSheetInk, 0);
    }
  }
  return left_out;
}

}  // namespace dorvek::native_sheet
