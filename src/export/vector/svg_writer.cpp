#include "src/export/vector/svg_writer.hpp"

#include <string_view>
#include <tuple>
#include <vector>

#include "src/export/vector/drawing_annotations.hpp"
#include "src/export/vector/drawing_paint.hpp"
#include "src/export/vector/text_blocks.hpp"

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

// The lines are most of a view's file and cairo spends far longer on each
// (it records the path, replays it and prints every number through the
// general printf) than computing the line work takes, so they are written
// here directly as the same kind of stroked paths cairo writes, in blocks on
// the thread pool; cairo still paints the texts, which become glyph
// outlines, and the figures around them.
constexpr std::string_view kCutStyle =
    "fill:none;stroke:#000;stroke-width:0.5;stroke-linecap:square";
constexpr std::string_view kProjectionStyle =
    "fill:none;stroke:#505050;stroke-width:0.18;stroke-linecap:square";
constexpr std::string_view kDetailStyle = "fill:none;stroke:#0b66c3;stroke-width:0.25";
constexpr std::size_t kLinesPerBlock = 4096;

// One path per run of lines of one style ("M x y L x y" each, three
// decimals), leaving out a line with an end that is not finite on the page.
// `line(i)` gives the style and the model end points of item i.
template <typename Line, typename Sink>
void line_paths(std::size_t first, std::size_t last, const SvgViewMapping& mapping,
                const Line& line, Sink& out) {
  std::string_view open_style;
  for (std::size_t i = first; i < last; ++i) {
    const auto [style, a, b] = line(i);
    const DrawingPoint p = mapping.map(a), q = mapping.map(b);
    if (!finite_point(p) || !finite_point(q)) continue;
    out.item();
    if (style != open_style) {
      if (!open_style.empty()) out.text("\"/>\n");
      out.text("<path style=\"");
      out.text(style);
      out.text("\" d=\"");
      open_style = style;
    }
    out.text("M ");
    out.fixed3(p[0]);
    out.text(" ");
    out.fixed3(p[1]);
    out.text(" L ");
    out.fixed3(q[0]);
    out.text(" ");
    out.fixed3(q[1]);
    out.text(" ");
  }
  if (!open_style.empty()) out.text("\"/>\n");
}

template <typename Line>
auto line_walk(const SvgViewMapping& mapping, const Line& line) {
  return [&mapping, line](std::size_t first, std::size_t last, BlockWriter& sink) {
    line_paths(first, last, mapping, line, sink);
  };
}

// Where the lines go in cairo's document: right after the opening tag of its
// root, so that they are drawn before everything cairo painted.
std::size_t after_root_tag(std::string_view document) {
  const std::size_t root = document.find("<svg");
  const std::size_t end = root == std::string_view::npos ? root : document.find('>', root);
  if (end == std::string_view::npos) return 0;
  return document.compare(end + 1, 1, "\n") == 0 ? end + 2 : end + 1;
}

}  // namespace

SvgViewMapping svg_view_mapping(const VectorDrawing& drawing) {
  const auto [min_x, min_y, max_x, max_y] = drawing.bounds();
  return {min_x, max_y, (max_x - min_x) * 0.01 + 20, (max_y - min_y) * 0.01 + 20};
}

std::string write_svg(const VectorDrawing& drawing) {
  const SvgViewMapping mapping = svg_view_mapping(drawing);
  const PageMapping map = [&](const DrawingPoint& p) { return mapping.map(p); };
  const std::string painted = paint_svg(mapping.width, mapping.height, [&](cairo_t* cr) {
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
  const std::span<const VectorSegment> segments = drawing.segments;
  const std::span<const DetailLine> details = drawing.detail_lines;
  const std::string details_text =
      write_in_blocks({}, details.size(), details.size() + 1,
                      line_walk(mapping,
                                [details](std::size_t i) {
                                  return std::tuple{kDetailStyle, details[i].a, details[i].b};
                                }),
                      {});
  const std::size_t at = after_root_tag(painted);
  const std::string head =
      painted.substr(0, at) + "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  return write_in_blocks(
      head, segments.size(), kLinesPerBlock,
      line_walk(mapping,
                [segments](std::size_t i) {
                  const VectorSegment& s = segments[i];
                  return std::tuple{s.cut ? kCutStyle : kProjectionStyle, s.start, s.end};
                }),
      details_text + painted.substr(at));
}

std::string export_lines_svg(std::span<const VectorSegment> segments) {
  VectorDrawing drawing;
  drawing.segments = segments;
  return write_svg(drawing);
}

}  // namespace dorvek
