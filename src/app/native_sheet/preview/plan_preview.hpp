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

// A dimension's strokes in the plan's own millimetres: its segments, then
// the chords of its arc, cut at the view's annotation crop. None at all when
// a coordinate is not finite.
using PreviewStroke = std::array<std::array<double, 2>, 2>;
std::vector<PreviewStroke> preview_dimension_strokes(const PlacedPlanFrame& frame,
                                                     const DimensionFigure& figure);

// The box of what the preview draws: the crop when there is one, else the
// plan's lines, grids and dimensions; none when it holds nothing.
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

// The top-left corner a box of that size takes to lie inside the canvas
// shrunk by 2 on every side, moved as little as it must; a box too large
// for it keeps to its top-left.
std::array<double, 2> kept_in_canvas(std::array<double, 4> canvas, std::array<double, 2> min,
                                     std::array<double, 2> size);

// The canvas direction (unit, y down) a dimension's text reads along: along
// its measured line (canvas points of both ends) turned to read left to
// right, and bottom to top for an upright line; along x without a line or
// for one of no or no finite length.
std::array<double, 2> dimension_reading_direction(std::optional<PreviewStroke> measure_line);

// Where a dimension's text of that laid-out size goes: its middle bottom 2
// points off `anchor` (the label point on the canvas) to the left of the
// reading direction, turned along it, then moved into the canvas as a
// whole. `position` is the text's top-left corner, `angle` its turn about
// that corner (radians, clockwise on the canvas), `box` the canvas box
// (min x, min y, max x, max y) of the turned text.
struct PreviewLabel {
  std::array<double, 2> position{};
  double angle = 0;
  std::array<double, 4> box{};
};
PreviewLabel place_dimension_label(std::array<double, 2> anchor, std::array<double, 2> direction,
                                   std::array<double, 2> size, std::array<double, 4> canvas);

}  // namespace dorvek::native_sheet
