/*
 * Paints dimension figures and grid lines onto a cairo context, mapping model points to the page
 * first and stroking after. A line batch strokes when its scope ends, so the braces set the order
 * of painting: lines, then arc or bubbles, then text.
 */
#include "src/export/vector/drawing_annotations.hpp"

#include <cmath>

#include "src/export/vector/drawing_paint.hpp"

namespace dorvek {

void paint_dimension(cairo_t* cr, const DimensionFigure& figure, const PageMapping& map) {
  const StrokeStyle stroke{paint_colour("#333"), 0.2};
  {
    LineBatch lines(cr, stroke);
    for (const auto& s : figure.segments) lines.line(map({s[0], s[1]}), map({s[2], s[3]}));
  }
  if (figure.arc && finite_arc(drawing_arc(*figure.arc))) {
    const DrawingArc arc = drawing_arc(*figure.arc);
    const DrawingPoint centre = map(arc.centre);
    const DrawingPoint start = map({arc.centre[0] + arc.radius * std::cos(arc.start_angle),
                                    arc.centre[1] + arc.radius * std::sin(arc.start_angle)});
    // Measured between mapped points, so the map's scale is already in it: a model radius of 500
    // at 0.01 gives 5.
    const double radius = std::hypot(start[0] - centre[0], start[1] - centre[1]);
    // North up turns the model's counter-clockwise angles into the page's
    // clockwise ones.
    const double a0 = -arc.start_angle;
    const double a1 = -(arc.start_angle + arc.sweep);
    cairo_new_path(cr);
    // cairo_arc runs towards growing angles. A sweep of +90° from 0 gives a1 = -90°, which
    // cairo_arc would raise to 270° and so draw the other three quarters.
    if (arc.sweep >= 0) {
      cairo_arc_negative(cr, centre[0], centre[1], radius, a0, a1);
    } else {
      cairo_arc(cr, centre[0], centre[1], radius, a0, a1);
    }
    cairo_set_source_rgb(cr, stroke.colour.r, stroke.colour.g, stroke.colour.b);
    cairo_set_line_width(cr, stroke.width);
    cairo_set_line_cap(cr, stroke.cap);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_stroke(cr);
  }
  const DrawingPoint at = map(figure.label_at);
  paint_text(cr, {at[0], at[1] - 1}, {2.8, paint_colour("#111"), TextAlignment::Middle},
             shown_label(figure));
}

void paint_grid(cairo_t* cr, const GridLine& grid, const PageMapping& map) {
  const DrawingPoint a = map(grid.a);
  const DrawingPoint b = map(grid.b);
  if (!finite_point(a) || !finite_point(b)) return;
  const PaintColour red = paint_colour("#a22");
  {
    LineBatch axis(cr, {red, 0.18, CAIRO_LINE_CAP_BUTT, {3, 1, 0.6, 1}});
    axis.line(a, b);
  }
  // The bubbles come after the axis so that their white fill hides its ends.
  for (const DrawingPoint& end : {a, b}) {
    stroke_circle(cr, end, 2.5, paint_colour("#fff"), {red, 0.18});
    paint_text(cr, {end[0], end[1] + 0.85}, {2.5, {}, TextAlignment::Middle}, grid.label);
  }
}

}  // namespace dorvek
