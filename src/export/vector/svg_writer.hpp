#pragma once

// A vector drawing as a stand-alone SVG at 1:100: the lines (segments and
// detail lines) written directly as stroked paths of move-to/line-to pairs
// with three decimals, one path per run of one kind, and the figures and
// texts painted through cairo's SVG surface, whose document holds them all.
// One model millimetre is 0.01 user units and a user unit is one
// paper millimetre (the size is given in mm). The page is the drawing's
// bounds with a 10 mm margin on every side, white, north up:
//   X = (x − min_x) × 0.01 + 10,  Y = (max_y − y) × 0.01 + 10.
// In drawing order: segments in list order (cut #000 0.5, projection
// #505050 0.18, square caps), detail lines (#0b66c3 0.25), dimension
// figures, grid lines, text notes (Arial 3.0 #111, 3.6 apart per line, a
// tab as four spaces). Texts are glyph outlines, so no name ends up as XML
// text; items with a NaN or infinite coordinate are left out.

#include <span>
#include <string>

#include "src/export/vector/vector_drawing.hpp"

namespace dorvek {

std::string write_svg(const VectorDrawing& drawing);

// A drawing of these segments alone.
std::string export_lines_svg(std::span<const VectorSegment> segments);

// The view mapping above, for readers that compare a file with its drawing.
struct SvgViewMapping {
  double min_x = 0, max_y = 0;
  double width = 0, height = 0;  // the page, in millimetres
  DrawingPoint map(const DrawingPoint& p) const {
    return {(p[0] - min_x) * 0.01 + 10, (max_y - p[1]) * 0.01 + 10};
  }
};
SvgViewMapping svg_view_mapping(const VectorDrawing& drawing);

}  // namespace dorvek
