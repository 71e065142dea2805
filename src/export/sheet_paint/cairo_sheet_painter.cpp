/*
 * Turns sheet shapes into cairo paths, glyph runs and mesh patterns on a context it borrows. The
 * constructor saves the context's state once and each clip saves it once more; the destructor
 * undoes them all, so the caller gets back the state it passed in. Simple shapes set their own
 * colour and line width and leave them set, while dashes, text transforms and mesh sources are
 * wrapped in a save and restore of their own. Each shape must leave the current path empty, or the
 * next one would be drawn together with it.
 */
#include "src/export/sheet_paint/cairo_sheet_painter.hpp"

#include <cmath>
#include <vector>

namespace dorvek::sheet_paint {
namespace {

// cairo turns a NaN or infinite coordinate into a wild fixed-point number:
// such a shape is left out.
bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
// A NaN width fails the first test. An invisible stroke counts as not drawable, so callers skip
// it.
bool drawable(const Stroke& s) { return std::isfinite(s.width) && s.width > 0 && s.colour.a > 0; }

void set_colour(cairo_t* cr, Rgba c) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

void stroke_with(cairo_t* cr, const Stroke& s) {
  set_colour(cr, s.colour);
  cairo_set_line_width(cr, s.width);
  cairo_stroke(cr);
}

// Fills and then outlines the current path, as one shape.
void paint_path(cairo_t* cr, std::optional<Rgba> fill, std::optional<Stroke> outline) {
  if (fill && fill->a > 0) {
    set_colour(cr, *fill);
    // Keeps the path for the outline, which is drawn second and so covers the fill's edge by half
    // its width.
    cairo_fill_preserve(cr);
  }
  if (outline && drawable(*outline))
    stroke_with(cr, *outline);
  else
    cairo_new_path(cr);
}

}  // namespace

CairoSheetPainter::CairoSheetPainter(cairo_t* cr, std::shared_ptr<const SheetFonts> fonts)
    : cr_(cr), fonts_(std::move(fonts)) {
  cairo_save(cr_);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
}

// Clips left open are popped first, because cairo_restore undoes the latest save; the last restore
// then matches the constructor's.
CairoSheetPainter::~CairoSheetPainter() {
  while (clips_ > 0) pop_clip();
  cairo_restore(cr_);
}

void CairoSheetPainter::rectangle(Point min, Point max, std::optional<Rgba> fill,
                                  std::optional<Stroke> outline) {
  if (!finite(min) || !finite(max)) return;
  // The corners may come in any order: x values 50 and 10 give a left edge of 10 and a width of
  // 40.
  cairo_rectangle(cr_, std::min(min.x, max.x), std::min(min.y, max.y), std::abs(max.x - min.x),
                  std::abs(max.y - min.y));
  paint_path(cr_, fill, outline);
}

void CairoSheetPainter::segment(Point a, Point b, const Stroke& stroke) {
  if (!finite(a) || !finite(b) || !drawable(stroke)) return;
  cairo_move_to(cr_, a.x, a.y);
  cairo_line_to(cr_, b.x, b.y);
  stroke_with(cr_, stroke);
}

void CairoSheetPainter::dashed_line(std::span<const Point> points, const Stroke& stroke,
                                    std::span<const double> pattern) {
  if (points.size() < 2 || !drawable(stroke)) return;
  for (const Point& p : points)
    if (!finite(p)) return;
  std::vector<double> dashes;
  bool any_positive = false;
  for (const double length : pattern) {
    // cairo answers a negative dash length with an error that sticks to the context and stops all
    // later drawing. One bad length therefore drops the whole pattern and the line is drawn solid.
    if (!std::isfinite(length) || length < 0) {
      dashes.clear();
      any_positive = false;
      break;
    }
    any_positive = any_positive || length > 0;
    dashes.push_back(length);
  }
  cairo_save(cr_);
  // A pattern of zeros alone is an error to cairo as well, so it needs at least one positive
  // length.
  if (any_positive) cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), 0);
  cairo_move_to(cr_, points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
  stroke_with(cr_, stroke);
  cairo_restore(cr_);
}

void CairoSheetPainter::circle(Point centre, double radius, std::optional<Rgba> fill,
                               std::optional<Stroke> outline) {
  if (!finite(centre) || !std::isfinite(radius) || radius <= 0) return;
  // Leaves no current point, so that cairo_arc does not add a line leading to the start of the
  // arc.
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, centre.x, centre.y, radius, 0, 2 * M_PI);
  paint_path(cr_, fill, outline);
}

void CairoSheetPainter::text(const TextBlock& block, Point top_left, Rgba colour, double angle) {
  if (!finite(top_left) || !std::isfinite(angle) || block.size <= 0 || colour.a == 0) return;
  cairo_save(cr_);
  // Moving before turning makes the corner the centre of rotation. With the corner at (100, 150)
  // and an angle of -π/2, a glyph at (10, 0) in the block lands at (100, 140).
  cairo_translate(cr_, top_left.x, top_left.y);
  cairo_rotate(cr_, angle);
  set_colour(cr_, colour);
  cairo_font_options_t* options = cairo_font_options_create();
  // The layout's advances are unhinted; so are the drawn ones.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
  cairo_set_font_size(cr_, block.size);
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  for (const TextLine& line : block.lines) {
    // One run per stretch of glyphs of one face.
    std::size_t i = 0;
    while (i < line.glyphs.size()) {
      const std::uint32_t face = line.glyphs[i].face;
      std::size_t end = i;
      while (end < line.glyphs.size() && line.glyphs[end].face == face) ++end;
      glyphs.clear();
      clusters.clear();
      for (std::size_t k = i; k < end; ++k) {
        const PlacedGlyph& g = line.glyphs[k];
        glyphs.push_back({g.glyph, g.x, line.baseline});
        // One cluster per glyph, holding the bytes it stands for. cairo rejects the run unless
        // these counts add up to the length of text passed below, so the glyphs of a run must
        // cover adjoining bytes in text order.
        clusters.push_back({static_cast<int>(g.byte_end - g.byte_begin), 1});
      }
      const std::uint32_t first = line.glyphs[i].byte_begin;
      const std::uint32_t last = line.glyphs[end - 1].byte_end;
      cairo_set_font_face(cr_, fonts_->cairo_face(face));
      cairo_show_text_glyphs(cr_, line.text.data() + first, static_cast<int>(last - first),
                             glyphs.data(), static_cast<int>(glyphs.size()), clusters.data(),
                             static_cast<int>(clusters.size()), cairo_text_cluster_flags_t{});
      i = end;
    }
  }
  cairo_restore(cr_);
}

void CairoSheetPainter::mesh(std::span<const MeshVertex> vertices,
                             std::span<const std::uint32_t> indices) {
  cairo_pattern_t* pattern = cairo_pattern_create_mesh();
  bool any = false;
  // One or two indices left over at the end are ignored: 7 indices make two triangles.
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const std::uint32_t i[3] = {indices[t], indices[t + 1], indices[t + 2]};
    if (i[0] >= vertices.size() || i[1] >= vertices.size() || i[2] >= vertices.size()) continue;
    if (!finite(vertices[i[0]].at) || !finite(vertices[i[1]].at) || !finite(vertices[i[2]].at))
      continue;
    cairo_mesh_pattern_begin_patch(pattern);
    cairo_mesh_pattern_move_to(pattern, vertices[i[0]].at.x, vertices[i[0]].at.y);
    cairo_mesh_pattern_line_to(pattern, vertices[i[1]].at.x, vertices[i[1]].at.y);
    cairo_mesh_pattern_line_to(pattern, vertices[i[2]].at.x, vertices[i[2]].at.y);
    for (unsigned corner = 0; corner < 3; ++corner) {
      const Rgba c = vertices[i[corner]].colour;
      cairo_mesh_pattern_set_corner_color_rgba(pattern, corner, c.r / 255.0, c.g / 255.0,
                                               c.b / 255.0, c.a / 255.0);
    }
    // A patch has four corners. Ending it after two lines closes it back to the first vertex, and
    // the fourth corner takes that vertex's colour.
    cairo_mesh_pattern_end_patch(pattern);
    any = true;
  }
  if (any) {
    cairo_save(cr_);
    cairo_set_source(cr_, pattern);
    // Paints the whole clip area, but the pattern is transparent outside its patches, so just the
    // triangles show.
    cairo_paint(cr_);
    cairo_restore(cr_);
  }
  cairo_pattern_destroy(pattern);
}

void CairoSheetPainter::push_clip(Point min, Point max) {
  cairo_save(cr_);
  // Counted for a non-finite rectangle too, so that the caller's matching pop stays in balance.
  ++clips_;
  if (!finite(min) || !finite(max)) {
    // Nothing can be seen through a clip that is nowhere.
    cairo_rectangle(cr_, 0, 0, 0, 0);
  } else {
    cairo_rectangle(cr_, std::min(min.x, max.x), std::min(min.y, max.y), std::abs(max.x - min.x),
                    std::abs(max.y - min.y));
  }
  cairo_clip(cr_);
}

void CairoSheetPainter::pop_clip() {
  // Without this check an extra pop would undo the constructor's save and then states that belong
  // to the caller.
  if (clips_ == 0) return;
  --clips_;
  cairo_restore(cr_);
}

}  // namespace dorvek::sheet_paint
