#include "src/export/vector/svg_writer.hpp"

#include <string_view>

#include "src/export/vector/drawing_annotations.hpp"
#include "src/export/vector/drawing_paint.hpp"

namespace dorvek {

namespace {

std::string tabs_as_spaces(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (const char c : line) {
    if (c == '\t') {
      out += "    ";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

SvgViewMapping svg_view_mapping(const VectorDrawing& drawing) {
  const auto [min_x, min_y, max_x, max_y] = drawing.bounds();
  return {min_x, max_y, (max_x - min_x) * 0.01 + 20, (max_y - min_y) * 0.01 + 20};
}

std::string write_svg(const VectorDrawing& drawing) {
  const SvgViewMapping mapping = svg_view_mapping(drawing);
  const PageMapping map = [&](const DrawingPoint& p) { return mapping.map(p); };
  return paint_svg(mapping.width, mapping.height, [&](cairo_t* cr) {
    fill_rect(cr, 0, 0, mapping.width, mapping.height, paint_colour("#fff"));
    const StrokeStyle cut{paint_colour("#000"), 0.5, CAIRO_LINE_CAP_SQUARE};
    const StrokeStyle projection{paint_colour("#505050"), 0.18, CAIRO_LINE_CAP_SQUARE};
    // One path per run of one kind keeps the list order of the lines.
    for (std::size_t i = 0; i < drawing.segments.size();) {
      const bool kind = drawing.segments[i].cut;
      LineBatch run(cr, kind ? cut : projection);
      for (; i < drawing.segments.size() && drawing.segments[i].cut == kind; ++i) {
        run.line(mapping.map(drawing.segments[i].start), mapping.map(drawing.segments[i].end));
      }
    }
    {
      LineBatch details(cr, {paint_colour("#0b66c3"), 0.25});
      for (const DetailLine& line : drawing.detail_lines) {
        details.line(mapping.map(line.a), mapping.map(line.b));
      }
    }
    for (const DimensionFigure& figure : drawing.dimensions) paint_dimension(cr, figure, map);
    for (const GridLine& grid : drawing.grids) paint_grid(cr, grid, map);
    const TextStyle note_style{3.0, paint_colour("#111")};
    for (const TextNote& note : drawing.text_notes) {
      const DrawingPoint at = mapping.map(note.at);
      const std::vector<std::string_view> lines = text_lines(note.text);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        paint_text(cr, {at[0], at[1] + static_cast<double>(i) * 3.6}, note_style,
                   tabs_as_spaces(lines[i]));
      }
    }
  });
}

std::string export_lines_svg(std::span<const VectorSegment> segments) {
  VectorDrawing drawing;
  drawing.segments = segments;
  return write_svg(drawing);
}

}  // namespace dorvek
