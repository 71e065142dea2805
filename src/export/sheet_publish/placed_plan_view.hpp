#pragma once

// A floor plan placed on a sheet, as the sheet maps the model onto the
// paper: the plan's own frame (origin, right and up directions, scale) from
// its view record, the quarter turn and the sheet position from its
// viewport, and the rectangle its crop keeps from its viewer. A model point
// p (millimetres) lands on the sheet at
//   centre + turn(scale × ((p / 304.8 − origin) · right, (p / 304.8 − origin) · up)).
// Lines are clipped to the crop in the view's own axes, so a plan whose
// axes are turned against the model's is cropped as Revit crops it.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "src/export/sheet_paint/sheet_painter.hpp"
#include "src/export/sheet_publish/title_block_paint.hpp"
#include "src/export/vector/vector_drawing.hpp"

namespace quelmar {
struct ClassTable;
}

namespace dorvek::native_sheet {

struct PlacedPlanFrame {
  std::int64_t viewport = 0;
  std::int64_t view = 0;
  std::int64_t viewer = 0;
  SheetXY centre{};                // sheet feet: where the view's origin lands
  double scale = 0;                // sheet feet per model foot (0.01 for 1:100)
  std::array<double, 3> origin{};  // model feet
  SheetXY right{1, 0}, up{0, 1};   // horizontal, unit length, orthogonal
  std::uint8_t orientation = 0;    // 0 none, 1 a quarter turn clockwise, 2 anticlockwise
  // The crop in view feet about the origin (min right, min up, max right,
  // max up); none when the view is not cropped.
  std::optional<std::array<double, 4>> crop;
  // What the view's annotations are cut to, in the same view feet: the crop
  // widened by the annotation crop's offsets; none without a crop or with
  // the annotation crop turned off.
  std::optional<std::array<double, 4>> annotation_crop;
  // The viewport's title: the length of its line (sheet feet, 0 when the
  // viewport stores none) and the number in its bubble.
  double label_length = 0;
  std::string detail_number;
};

// The viewer the plan's view record names, none when it names none. The
// records come from one search of the file by id.
std::optional<std::int64_t> plan_viewer_of(
    const std::map<std::int64_t, quelmar::DecodedRecord>& records, std::int64_t view);

// The frame of one placed floor plan from its viewport, view and viewer
// records. A reason in English when it cannot be drawn: a record missing,
// a view that is not a plan seen from above, numbers that are not finite,
// a turn the paper has no meaning for, a crop that is not a rectangle.
// Unless `viewer_needed`, a view naming no viewer is taken uncropped (a
// drafting view has no crop of its own).
std::expected<PlacedPlanFrame, std::string> read_placed_plan_frame(
    const std::map<std::int64_t, quelmar::DecodedRecord>& records,
    const quelmar::ClassTable& classes, std::int64_t viewport, std::int64_t view,
    bool viewer_needed = true);

// The sheet point (feet) of a model point in millimetres.
SheetXY placed_plan_sheet_point(const PlacedPlanFrame& frame, std::array<double, 2> model_mm);
// The same in two steps, for what is clipped to the crop between them: the
// view feet (along right, along up, about the origin) of a model point in
// millimetres, and the sheet point of a point in view feet.
SheetXY placed_plan_view_point(const PlacedPlanFrame& frame, std::array<double, 2> model_mm);
SheetXY placed_plan_sheet_point_of_view(const PlacedPlanFrame& frame, SheetXY view_ft);
// A sheet offset turned as the viewport turns the view.
SheetXY turned_on_sheet(std::uint8_t orientation, SheetXY offset);

// Lines in a plan's own feet (along right, along up) clipped to a rectangle
// by the slab method; none when the segment lies outside or has no length.
std::optional<std::array<SheetXY, 2>> clip_segment_to_rect(SheetXY min, SheetXY max, SheetXY a,
                                                           SheetXY b);

// How many target units a paper millimetre takes, and whether strokes keep
// a width the screen can show.
struct PlanInk {
  double units_per_mm = 1;
  bool screen = false;
};

// The plan's lines, seen edges first and cut edges over them, clipped to
// its crop. Lines with a coordinate that is not finite are left out and
// counted in the result.
std::size_t paint_placed_plan_view(sheet_paint::SheetPainter& painter, const PlacedPlanFrame& frame,
                                   const std::vector<VectorSegment>& lines,
                                   const SheetToTarget& to_target, const PlanInk& ink);

}  // namespace dorvek::native_sheet
