/*
 * Places a symbol read in model feet on the sheet as the plan is placed, and tests a symbol's
 * point against the annotation crop; both convert feet to millimetres first, because the frame's
 * functions take millimetres.
 */
#include "src/export/sheet_publish/plan_symbols.hpp"

#include <algorithm>
#include <cmath>

namespace dorvek::native_sheet {
namespace {

std::array<double, 2> mm_of(SheetXY feet) { return {feet[0] * 304.8, feet[1] * 304.8}; }

}  // namespace

TitleBlockDrawing view_symbol_on_sheet(const TitleBlockDrawing& in_model,
                                       const PlacedPlanFrame& frame) {
  const auto on_sheet = [&](SheetXY p) { return placed_plan_sheet_point(frame, mm_of(p)); };
  TitleBlockDrawing out = in_model;
  out.origin = on_sheet(in_model.origin);
  // A turn can swap the corners, so they are sorted again: (0, 0) and (2, 1) turned (x, y) to (y,
  // −x) become (0, 0) and (1, −2).
  const SheetXY a = on_sheet(in_model.min), b = on_sheet(in_model.max);
  out.min = {std::min(a[0], b[0]), std::min(a[1], b[1])};
  out.max = {std::max(a[0], b[0]), std::max(a[1], b[1])};
  for (auto& [start, end] : out.lines) {
    start = on_sheet(start);
    end = on_sheet(end);
  }
  for (TitleBlockLabel& label : out.labels) {
    label.anchor = on_sheet(label.anchor);
    const SheetXY d = label.direction;
    const SheetXY turned = turned_on_sheet(
        frame.orientation,
        {d[0] * frame.right[0] + d[1] * frame.right[1], d[0] * frame.up[0] + d[1] * frame.up[1]});
    // A zero direction can't be normalised and keeps its old value.
    const double length = std::hypot(turned[0], turned[1]);
    if (length > 0) label.direction = {turned[0] / length, turned[1] / length};
    label.height *= frame.scale;
    if (label.wrap_width) *label.wrap_width *= frame.scale;
  }
  return out;
}

bool annotation_crop_keeps_point(const PlacedPlanFrame& frame, SheetXY model_ft) {
  if (!frame.annotation_crop) return true;
  const auto& c = *frame.annotation_crop;
  // The crop is in view coordinates, before placing on the sheet.
  const SheetXY p = placed_plan_view_point(frame, mm_of(model_ft));
  return p[0] >= c[0] && p[0] <= c[2] && p[1] >= c[1] && p[1] <= c[3];
}

}  // namespace dorvek::native_sheet
