#pragma once

// The strokes and texts every vector drawing is painted with, on any cairo
// surface (the SVG writers use its SVG surface). Points are in the
// surface's user units, already mapped from the model. A line or text at a
// NaN or infinite point is left out: cairo would turn it into a wild fixed-
// point number. Texts become glyph outlines, so no character of a name
// reaches the file as text, and bytes that are not UTF-8 are shown as U+FFFD
// instead of putting the cairo context into its error state.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <cairo/cairo.h>

#include "src/export/formats/drawing_points.hpp"

namespace dorvek {

struct PaintColour {
  double r = 0, g = 0, b = 0;
};

// "#rgb" or "#rrggbb" as the writers state their colours; black otherwise.
PaintColour paint_colour(std::string_view hex);

struct StrokeStyle {
  StrokeStyle(PaintColour c, double w, cairo_line_cap_t line_cap = CAIRO_LINE_CAP_BUTT,
              std::vector<double> dash_lengths = {})
      : colour(c), width(w), cap(line_cap), dashes(std::move(dash_lengths)) {}
  PaintColour colour;
  double width = 0;
  cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
  std::vector<double> dashes;  // none: a solid line
};

enum class TextAlignment : std::uint8_t { Start, Middle, End };

struct TextStyle {
  TextStyle(double text_size, PaintColour c, TextAlignment text_anchor = TextAlignment::Start,
            bool is_bold = false)
      : size(text_size), colour(c), anchor(text_anchor), bold(is_bold) {}
  double size = 0;
  PaintColour colour;
  TextAlignment anchor = TextAlignment::Start;
  bool bold = false;
};

// Lines of one style, stroked as one path so that a view of many thousand
// edges stays one element of the file per run; cairo draws them in the
// order they were added.
class LineBatch {
 public:
  LineBatch(cairo_t* cr, const StrokeStyle& style);
  ~LineBatch();
  LineBatch(const LineBatch&) = delete;
  LineBatch& operator=(const LineBatch&) = delete;

  void line(const DrawingPoint& a, const DrawingPoint& b);

 private:
  cairo_t* cr_;
  bool any_ = false;
};

void stroke_circle(cairo_t* cr, const DrawingPoint& centre, double radius, PaintColour fill,
                   const StrokeStyle& stroke);
void stroke_arc(cairo_t* cr, const DrawingPoint& centre, double radius, double start_angle,
                double end_angle, const StrokeStyle& stroke);
void fill_rect(cairo_t* cr, double x, double y, double width, double height, PaintColour fill);
void stroke_rect(cairo_t* cr, double x, double y, double width, double height,
                 const StrokeStyle& stroke);

// One line of text with its baseline at `at` ("Arial", as the drawings ask;
// fontconfig picks the nearest installed face).
void paint_text(cairo_t* cr, const DrawingPoint& at, const TextStyle& style, std::string_view text);

// The whole SVG document cairo writes when `paint` draws on a page of
// width × height millimetres, whose user unit is one millimetre.
std::string paint_svg(double width_mm, double height_mm,
                      const std::function<void(cairo_t*)>& paint);

// The same as one PDF page of width × height millimetres; empty when cairo
// fails to finish the file.
std::string paint_pdf(double width_mm, double height_mm,
                      const std::function<void(cairo_t*)>& paint);

}  // namespace dorvek
