#pragma once

// What the preview of a plan placed on a sheet shows, apart from the
// window: the text a plan is offered under, and how the plan's drawing is
// fitted into the canvas. The plan is drawn in its own axes (millimetres
// along its right and up directions about its origin), so a plan turned
// against the model's axes keeps its crop a rectangle.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/export/sheet_publish/sheet_set_pdf.hpp"

namespace dorvek::native_sheet {

// "3 · A-101" with a detail number, the name alone without one, "Вид 12"
// (translated) for a view without a name.
std::string plan_entry_text(std::string_view name, std::string_view detail_number,
                            std::int64_t view);

// The placed plan's own millimetres of a model point in millimetres.
std::array<double, 2> preview_point(const PlacedPlanFrame& frame, std::array<double, 2> model_mm);

// The plan's crop in its own millimetres (min x, min y, max x, max y).
std::optional<std::array<double, 4>> preview_crop(const PlacedPlanFrame& frame);

// The box of what the preview draws: the crop when there is one, else the
// plan's lines and grids; none when it holds nothing.
std::optional<std::array<double, 4>> preview_bounds(const PlacedPlanDrawing& plan);

// A box fitted into the canvas within its margin, its middle on the canvas
// middle, y turned downwards. Extents under 1 mm count as 1 mm.
struct PreviewFit {
  double scale = 0;  // canvas units per millimetre
  double cx = 0, cy = 0, ix = 0, iy = 0;
  std::array<double, 2> operator()(std::array<double, 2> mm) const {
    return {ix + (mm[0] - cx) * scale, iy + (cy - mm[1]) * scale};
  }
};
inline constexpr double kPreviewMargin = 24;
// None when the canvas leaves no room inside its margin or the box is not
// finite.
std::optional<PreviewFit> fit_preview(std::array<double, 4> canvas, std::array<double, 4> bounds);

// The canvas height for its width: 0.58 of it, from 190 to 400.
double preview_canvas_height(double width);

}  // namespace dorvek::native_sheet
