/*
 * Carries a placed plan from model millimetres to its own axes and on to canvas units. The box
 * from preview_bounds goes into fit_preview, whose result maps the plan's points onto the canvas;
 * dimension texts are then placed in canvas units, where y runs down. The frame works in feet, so
 * values taken from it are multiplied by 304.8 on the way out. No state is kept between calls.
 */
#include "src/app/native_sheet/preview/plan_preview.hpp"

#include <algorithm>
#include <cmath>

#include "src/export/sheet_publish/plan_dimensions_paint.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek::native_sheet {

std::string plan_entry_text(std::string_view name, std::string_view detail_number,
                            std::int64_t view) {
  // Tested before the number, so a number without a name is not shown: an empty name with "3" and
  // view 12 gives "Вид 12".
  if (name.empty()) return tr_format("Вид {0}", view);
  if (detail_number.empty()) return std::string(name);
  return std::string(detail_number) + " · " + std::string(name);
}

std::array<double, 2> preview_point(const PlacedPlanFrame& frame, std::array<double, 2> model_mm) {
  const SheetXY v = placed_plan_view_point(frame, model_mm);
  return {v[0] * 304.8, v[1] * 304.8};
}

std::optional<std::array<double, 4>> preview_crop(const PlacedPlanFrame& frame) {
  if (!frame.crop) return std::nullopt;
  const auto& c = *frame.crop;
  return std::array<double, 4>{c[0] * 304.8, c[1] * 304.8, c[2] * 304.8, c[3] * 304.8};
}

std::vector<PreviewStroke> preview_dimension_strokes(const PlacedPlanFrame& frame,
                                                     const DimensionFigure& figure) {
  std::vector<PreviewStroke> out;
  // No strokes at all come back as an empty list, so callers need no separate check.
  if (const auto strokes = dimension_view_strokes(frame, figure))
    for (const auto& [a, b] : *strokes)
      out.push_back({{{a[0] * 304.8, a[1] * 304.8}, {b[0] * 304.8, b[1] * 304.8}}});
  return out;
}

std::optional<std::array<double, 4>> preview_bounds(const PlacedPlanDrawing& plan) {
  // A crop settles the box by itself; lines, grids and dimensions are then not looked at.
  if (auto crop = preview_crop(plan.frame)) return crop;
  // Inverted on purpose: the first point sets all four sides, and a box that is still inverted at
  // the end means nothing was added.
  std::array<double, 4> box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  const auto add_own = [&](std::array<double, 2> p) {
    // One infinite coordinate would stretch the box without limit, so such a point is skipped and
    // the rest still count.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return;
    box = {std::min(box[0], p[0]), std::min(box[1], p[1]), std::max(box[2], p[0]),
           std::max(box[3], p[1])};
  };
  const auto add = [&](std::array<double, 2> model_mm) {
    add_own(preview_point(plan.frame, model_mm));
  };
  // Without a crop, `lines` must point to a list, though it may be empty.
  for (const VectorSegment& line : *plan.lines) {
    add({line.start[0], line.start[1]});
    add({line.end[0], line.end[1]});
  }
  for (const PlanGrid& grid : plan.grids) {
    add(grid.a);
    add(grid.b);
  }
  for (const DimensionFigure& figure : plan.dimensions) {
    for (const PreviewStroke& s : preview_dimension_strokes(plan.frame, figure)) {
      // Strokes are already in the plan's axes; passing them through `add` would convert them
      // twice.
      add_own(s[0]);
      add_own(s[1]);
    }
    add(figure.label_at);
  }
  // Testing x is enough, since both axes are always updated together. A single point passes as a
  // box of no size.
  if (!(box[0] <= box[2])) return std::nullopt;
  return box;
}

std::optional<PreviewFit> fit_preview(std::array<double, 4> canvas, std::array<double, 4> bounds) {
  const double inner_w = canvas[2] - canvas[0] - 2 * kPreviewMargin;
  const double inner_h = canvas[3] - canvas[1] - 2 * kPreviewMargin;
  // Written as a negation so that a NaN size is refused too.
  if (!(inner_w > 0) || !(inner_h > 0)) return std::nullopt;
  for (const double b : bounds)
    if (!std::isfinite(b)) return std::nullopt;
  PreviewFit fit;
  // The tighter side decides: a box of 1000 × 100 in a canvas of 500 × 290 gives min(0.452, 2.42)
  // = 0.452.
  fit.scale = std::min(inner_w / std::max(bounds[2] - bounds[0], 1.0),
                       inner_h / std::max(bounds[3] - bounds[1], 1.0));
  fit.cx = (bounds[0] + bounds[2]) / 2;
  fit.cy = (bounds[1] + bounds[3]) / 2;
  fit.ix = (canvas[0] + canvas[2]) / 2;
  fit.iy = (canvas[1] + canvas[3]) / 2;
  return fit;
}

double preview_canvas_height(double width) {
  // The limits take over at widths below about 328 and above about 690.
  return std::min(std::max(0.58 * width, 190.0), 400.0);
}

std::array<double, 2> kept_in_canvas(std::array<double, 4> canvas, std::array<double, 2> min,
                                     std::array<double, 2> size) {
  const auto keep = [](double at, double low, double high, double extent) {
    // std::clamp needs its limits in order. For an extent of 800 in 0 to 500 the upper one would
    // be -302, so it is raised to 2 and the box starts there.
    return std::clamp(at, low + 2, std::max(high - 2 - extent, low + 2));
  };
  return {keep(min[0], canvas[0], canvas[2], size[0]), keep(min[1], canvas[1], canvas[3], size[1])};
}

std::array<double, 2> dimension_reading_direction(std::optional<PreviewStroke> measure_line) {
  if (!measure_line) return {1, 0};
  return dimension_text_direction((*measure_line)[0], (*measure_line)[1])
      .value_or(std::array<double, 2>{1, 0});
}

PreviewLabel place_dimension_label(std::array<double, 2> anchor, std::array<double, 2> direction,
                                   std::array<double, 2> size, std::array<double, 4> canvas) {
  const auto [ux, uy] = direction;
  // Turned by the angle of u: (x, y) -> x u + y (-u.y, u.x).
  const auto turned = [&](double x, double y) {
    // Keeps lengths only while `direction` is a unit vector.
    return std::array<double, 2>{x * ux - y * uy, x * uy + y * ux};
  };
  const std::array<double, 2> lifted{anchor[0] + 2 * uy, anchor[1] - 2 * ux};
  // Working back from the bottom middle gives the corner. For a 40 × 12 text reading up at (100,
  // 100), the lifted point is (98, 100) and the turned middle (12, -20), so the corner is (86,
  // 120).
  const auto middle_bottom = turned(size[0] / 2, size[1]);
  PreviewLabel label{{lifted[0] - middle_bottom[0], lifted[1] - middle_bottom[1]},
                     std::atan2(uy, ux),
                     {INFINITY, INFINITY, -INFINITY, -INFINITY}};
  // Which corner is outermost depends on the turn, so all four are taken.
  for (const auto& [x, y] :
       {std::pair{0.0, 0.0}, {size[0], 0.0}, {0.0, size[1]}, {size[0], size[1]}}) {
    const auto c = turned(x, y);
    const double px = label.position[0] + c[0], py = label.position[1] + c[1];
    label.box = {std::min(label.box[0], px), std::min(label.box[1], py), std::max(label.box[2], px),
                 std::max(label.box[3], py)};
  }
  // The box is fitted, not the corner, which for an upright text is at the bottom left. A box from
  // 475 to 515 in a canvas 500 wide moves to 458, and the same shift of -17 is applied to both.
  const auto kept = kept_in_canvas(canvas, {label.box[0], label.box[1]},
                                   {label.box[2] - label.box[0], label.box[3] - label.box[1]});
  const double mx = kept[0] - label.box[0], my = kept[1] - label.box[1];
  label.position = {label.position[0] + mx, label.position[1] + my};
  label.box = {label.box[0] + mx, label.box[1] + my, label.box[2] + mx, label.box[3] + my};
  return label;
}

}  // namespace dorvek::native_sheet
