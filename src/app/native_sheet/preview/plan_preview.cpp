#include "src/app/native_sheet/preview/plan_preview.hpp"

#include <algorithm>
#include <cmath>

#include "src/i18n/tr.hpp"

namespace dorvek::native_sheet {

std::string plan_entry_text(std::string_view name, std::string_view detail_number,
                            std::int64_t view) {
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

std::optional<std::array<double, 4>> preview_bounds(const PlacedPlanDrawing& plan) {
  if (auto crop = preview_crop(plan.frame)) return crop;
  std::array<double, 4> box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  const auto add = [&](std::array<double, 2> model_mm) {
    const auto p = preview_point(plan.frame, model_mm);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return;
    box = {std::min(box[0], p[0]), std::min(box[1], p[1]), std::max(box[2], p[0]),
           std::max(box[3], p[1])};
  };
  for (const VectorSegment& line : *plan.lines) {
    add({line.start[0], line.start[1]});
    add({line.end[0], line.end[1]});
  }
  for (const PlanGrid& grid : plan.grids) {
    add(grid.a);
    add(grid.b);
  }
  if (!(box[0] <= box[2])) return std::nullopt;
  return box;
}

std::optional<PreviewFit> fit_preview(std::array<double, 4> canvas, std::array<double, 4> bounds) {
  const double inner_w = canvas[2] - canvas[0] - 2 * kPreviewMargin;
  const double inner_h = canvas[3] - canvas[1] - 2 * kPreviewMargin;
  if (!(inner_w > 0) || !(inner_h > 0)) return std::nullopt;
  for (const double b : bounds)
    if (!std::isfinite(b)) return std::nullopt;
  PreviewFit fit;
  fit.scale = std::min(inner_w / std::max(bounds[2] - bounds[0], 1.0),
                       inner_h / std::max(bounds[3] - bounds[1], 1.0));
  fit.cx = (bounds[0] + bounds[2]) / 2;
  fit.cy = (bounds[1] + bounds[3]) / 2;
  fit.ix = (canvas[0] + canvas[2]) / 2;
  fit.iy = (canvas[1] + canvas[3]) / 2;
  return fit;
}

double preview_canvas_height(double width) {
  return std::min(std::max(0.58 * width, 190.0), 400.0);
}

}  // namespace dorvek::native_sheet
