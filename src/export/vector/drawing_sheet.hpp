#pragma once

// One view's drawing laid out on a drawing sheet, in paper millimetres with
// y growing downward: the page, a frame, the clipped drawing field with the
// drawing centred at the given or a fitted scale, an optional schedule box
// at the right edge and the 185 × 55 mm title block in the lower right
// corner. `paint_drawing_sheet` paints it on any cairo surface, so the
// sheet SVG and a drawing PDF drawn through cairo share one layout.
//
// Page W × H = the paper, each side at least 150. Schedule box width B =
// min(0.34 W, 135) with a schedule, else 0. Field: left 24, top 10, Fw =
// max(W − 34 − B, 60) by Fh = max(H − 72, 60). Scale: 1 / N when the scale
// text reads "1 : N" with N positive and finite, else 0.9 × the smaller of
// Fw / dx and Fh / dy (dx, dy the drawing's extents, at least 1).

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cairo/cairo.h>

#include "src/export/vector/drawing_paint.hpp"
#include "src/export/vector/vector_drawing.hpp"

namespace dorvek {

struct SheetTag {
  DrawingPoint a{};  // the leader runs from a to b, the text sits at b
  DrawingPoint b{};
  std::string text;
};

struct SheetElevationMark {
  DrawingPoint at{};
  std::string text;  // "+3.000"
};

// One line of the schedule box: a type and how many elements it has.
struct ScheduleBoxRow {
  std::string type_name;
  std::size_t count = 0;
};

struct SheetSchedule {
  std::string category;  // translated when shown
  std::vector<ScheduleBoxRow> rows;
};

struct DrawingSheetOptions {
  std::vector<SheetTag> tags;
  std::vector<SheetElevationMark> elevation_marks;
  std::array<double, 2> paper_mm{420, 297};
  std::optional<std::string> sheet_label;  // "{label} — {model}" in the title block
  std::optional<std::string> subtitle;     // in place of the element count line
  std::optional<SheetSchedule> schedule;
};

// What the title block says besides the options.
struct SheetTitle {
  std::string model_name;
  std::size_t element_count = 0;
  std::string title;
  std::string scale_text;
};

// The N of a scale written "1 : N" (spaces optional, after a word or not);
// none without a colon, with another word than "1" before it, or without a
// number after it.
std::optional<double> parse_scale_denominator(std::string_view text);

struct SheetLayout {
  double width = 0, height = 0;  // the page
  double schedule_width = 0;     // B
  double field_width = 0, field_height = 0;
  double scale = 0;  // paper millimetres per model millimetre
  double centre_x = 0, centre_y = 0;

  // A model point on the page: the drawing's centre on the field's centre,
  // north up.
  DrawingPoint map(const DrawingPoint& p) const {
    return {24 + field_width / 2 + scale * (p[0] - centre_x),
            10 + field_height / 2 - scale * (p[1] - centre_y)};
  }
};

SheetLayout sheet_layout(const VectorDrawing& drawing, std::string_view scale_text,
                         const DrawingSheetOptions& options);

// How the line kinds of a sheet are stroked.
struct SheetStyle {
  StrokeStyle projection{paint_colour("#666"), 0.2};
  StrokeStyle cut{paint_colour("#111"), 0.45};
  StrokeStyle detail{paint_colour("#1565c0"), 0.35};
  StrokeStyle tag{paint_colour("#185a9d"), 0.35};
  StrokeStyle frame{paint_colour("#111"), 0.7};
};

void paint_drawing_sheet(cairo_t* cr, const SheetTitle& title, const VectorDrawing& drawing,
                         const DrawingSheetOptions& options, const SheetStyle& style = {});

}  // namespace dorvek
