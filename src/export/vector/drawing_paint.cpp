/*
 * Wraps cairo's path, stroke, fill and text calls, and makes the SVG or PDF surface they draw on.
 * The shape functions start a new path and set their own colour, so nothing left on the context by
 * an earlier call joins in. The document functions run the caller's painter once and collect the
 * bytes cairo streams out into a string.
 */
#include "src/export/vector/drawing_paint.hpp"

#include <cmath>

#include <cairo/cairo-pdf.h>
#include <cairo/cairo-svg.h>

#include "src/i18n/unicode_text.hpp"

namespace dorvek {

namespace {

bool finite(const DrawingPoint& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

void set_stroke(cairo_t* cr, const StrokeStyle& style) {
  cairo_set_source_rgb(cr, style.colour.r, style.colour.g, style.colour.b);
  cairo_set_line_width(cr, style.width);
  cairo_set_line_cap(cr, style.cap);
  // An empty list gives a count of 0, which switches dashing off; otherwise the pattern of an
  // earlier stroke would stay on the context.
  cairo_set_dash(cr, style.dashes.data(), static_cast<int>(style.dashes.size()), 0);
}

// The closure is the output string. cairo may still call this while the surface is being finished,
// so the string must live until then.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

PaintColour paint_colour(std::string_view hex) {
  if (hex.starts_with('#')) hex.remove_prefix(1);
  auto channel = [&](int i) {
    // Times 17 doubles the digit: a is 10, and 170 is 0xaa, so "#a22" reads as "#aa2222".
    if (hex.size() == 3) return hex_digit(hex[i]) * 17 / 255.0;
    if (hex.size() == 6) return (hex_digit(hex[2 * i]) * 16 + hex_digit(hex[2 * i + 1])) / 255.0;
    return 0.0;
  };
  return {channel(0), channel(1), channel(2)};
}

// The style is set here but used in the destructor: another colour, width or path set on the
// context in between would change or drop the batch's lines.
LineBatch::LineBatch(cairo_t* cr, const StrokeStyle& style) : cr_(cr) {
  cairo_new_path(cr_);
  set_stroke(cr_, style);
}

LineBatch::~LineBatch() {
  if (any_) cairo_stroke(cr_);
  cairo_new_path(cr_);
}

void LineBatch::line(const DrawingPoint& a, const DrawingPoint& b) {
  if (!finite(a) || !finite(b)) return;
  cairo_move_to(cr_, a[0], a[1]);
  cairo_line_to(cr_, b[0], b[1]);
  any_ = true;
}

void stroke_circle(cairo_t* cr, const DrawingPoint& centre, double radius, PaintColour fill,
                   const StrokeStyle& stroke) {
  if (!finite(centre) || !std::isfinite(radius)) return;
  cairo_new_path(cr);
  cairo_arc(cr, centre[0], centre[1], radius, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, fill.r, fill.g, fill.b);
  cairo_fill_preserve(cr);
  set_stroke(cr, stroke);
  cairo_stroke(cr);
}

void stroke_arc(cairo_t* cr, const DrawingPoint& centre, double radius, double start_angle,
                double end_angle, const StrokeStyle& stroke) {
  if (!finite(centre) || !std::isfinite(radius) || !std::isfinite(start_angle) ||
      !std::isfinite(end_angle)) {
    return;
  }
  cairo_new_path(cr);
  // cairo raises an end angle below the start by full turns, so the arc runs towards growing
  // angles.
  cairo_arc(cr, centre[0], centre[1], radius, start_angle, end_angle);
  set_stroke(cr, stroke);
  cairo_stroke(cr);
}

void fill_rect(cairo_t* cr, double x, double y, double width, double height, PaintColour fill) {
  cairo_new_path(cr);
  cairo_rectangle(cr, x, y, width, height);
  cairo_set_source_rgb(cr, fill.r, fill.g, fill.b);
  cairo_fill(cr);
}

void stroke_rect(cairo_t* cr, double x, double y, double width, double height,
                 const StrokeStyle& stroke) {
  cairo_new_path(cr);
  cairo_rectangle(cr, x, y, width, height);
  set_stroke(cr, stroke);
  cairo_stroke(cr);
}

void paint_text(cairo_t* cr, const DrawingPoint& at, const TextStyle& style,
                std::string_view text) {
  if (!finite(at) || text.empty()) return;
  // Control characters have no glyph; a line feed would show as a box.
  std::string shown = to_valid_utf8_lossy(text);
  // The bytes of a multi-byte UTF-8 character are 0x80 or above, so changing single bytes cannot
  // break one.
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = ' ';
  }
  cairo_select_font_face(cr, "Arial", CAIRO_FONT_SLANT_NORMAL,
                         style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, style.size);
  double x = at[0];
  // Measuring needs the font and size set above. With an advance of 10 and the point at 50, Middle
  // starts at 45 and End at 40.
  if (style.anchor != TextAlignment::Start) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, shown.c_str(), &extents);
    x -= style.anchor == TextAlignment::Middle ? extents.x_advance / 2 : extents.x_advance;
  }
  cairo_new_path(cr);
  cairo_move_to(cr, x, at[1]);
  cairo_set_source_rgb(cr, style.colour.r, style.colour.g, style.colour.b);
  cairo_show_text(cr, shown.c_str());
  // cairo_show_text leaves a current point after the last glyph, and a following arc would be
  // joined to it by a line.
  cairo_new_path(cr);
}

std::string paint_svg(double width_mm, double height_mm,
                      const std::function<void(cairo_t*)>& paint) {
  std::string out;
  cairo_surface_t* surface =
      cairo_svg_surface_create_for_stream(append_to_string, &out, width_mm, height_mm);
  cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_MM);
  cairo_t* cr = cairo_create(surface);
  paint(cr);
  cairo_destroy(cr);
  // Finishing sends the rest of the document through the callback, so the string is complete only
  // after it.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

std::string paint_pdf(double width_mm, double height_mm,
                      const std::function<void(cairo_t*)>& paint) {
  // PDF pages are measured in points; the painter is given millimetres, as
  // the SVG surface gives them, so one layout serves both files.
  constexpr double kPointsPerMm = 72.0 / 25.4;
  std::string out;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      append_to_string, &out, width_mm * kPointsPerMm, height_mm * kPointsPerMm);
  cairo_t* cr = cairo_create(surface);
  // A 420 mm page is about 1190.55 points wide; under this scale the painter still reaches its
  // right edge at x = 420.
  cairo_scale(cr, kPointsPerMm, kPointsPerMm);
  paint(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool failed = cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (failed) out.clear();
  return out;
}

}  // namespace dorvek
