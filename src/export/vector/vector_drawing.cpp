/*
 * Measures and breaks down a view's 2D drawing for the file writers. The bounds fold every list of
 * the drawing into one running range: the segments in parallel, then the shorter lists one after
 * another on the calling thread. Notes are split into lines there only to learn how far down they
 * reach. The count of non-finite items goes over the same lists but counts whole items, whereas
 * the range judges each coordinate by itself. Nothing here keeps state between calls.
 */
#include "src/export/vector/vector_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

namespace dorvek {

namespace {

constexpr double kTextLineStepMm = 360;

// Starts inverted, so the first finite coordinate sets both ends of its axis and merging a range
// that saw no points changes nothing.
struct Range {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();

  // A coordinate that is NaN or infinite leaves its range alone: the writers
  // leave such points out, and one infinite end would make the page endless.
  void add(double x, double y) {
    // The axes are tested apart: (-500, NaN) still moves min_x to -500 and leaves y as it was.
    if (std::isfinite(x)) min_x = std::min(min_x, x), max_x = std::max(max_x, x);
    if (std::isfinite(y)) min_y = std::min(min_y, y), max_y = std::max(max_y, y);
  }
  void add(const DrawingPoint& p) { add(p[0], p[1]); }
  void add(const Range& o) {
    min_x = std::min(min_x, o.min_x), max_x = std::max(max_x, o.max_x);
    min_y = std::min(min_y, o.min_y), max_y = std::max(max_y, o.max_y);
  }
};

}  // namespace

// The lines are views into the caller's text, which must outlive them. For "a\r\nb\n" the cuts
// give "a" and "b"; start then equals the size, 5, and the loop ends without an empty third line.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // A carriage return at the very end of the text has no line feed after it, so it stays in the
    // line.
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (last) break;
    start = end + 1;
  }
  return lines;
}

std::vector<DrawingSegment> arc_chords(const DrawingArc& arc) {
  const std::uint32_t n = drawing_arc_steps(arc.sweep);
  auto point = [&](std::uint64_t k) {
    // Dividing before multiplying makes the fraction exactly 1 at k = n, so the last chord ends at
    // start_angle + sweep without accumulated step error.
    const double angle = arc.start_angle + (static_cast<double>(k) / n) * arc.sweep;
    return DrawingPoint{arc.centre[0] + arc.radius * std::cos(angle),
                        arc.centre[1] + arc.radius * std::sin(angle)};
  };
  std::vector<DrawingSegment> chords;
  chords.reserve(n);
  for (std::uint64_t k = 0; k < n; ++k) chords.push_back({point(k), point(k + 1)});
  return chords;
}

std::array<double, 4> VectorDrawing::bounds() const {
  // A view's many thousand segments on the thread pool: the file writers
  // ask for the bounds before they write a line.
  Range r = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, segments.size(), 8192), Range{},
      [&](const tbb::blocked_range<std::size_t>& part, Range range) {
        // Continues from the range handed in, since one task may fold several parts into it.
        for (std::size_t i = part.begin(); i < part.end(); ++i) {
          range.add(segments[i].start), range.add(segments[i].end);
        }
        return range;
      },
      [](Range a, const Range& b) {
        a.add(b);
        return a;
      });
  for (const DetailLine& line : detail_lines) r.add(line.a), r.add(line.b);
  for (const GridLine& grid : grids) r.add(grid.a), r.add(grid.b);
  for (const DimensionFigure& figure : dimensions) {
    DrawingItemGeometry item;
    item.segments.reserve(figure.segments.size());
    for (const auto& s : figure.segments) item.segments.push_back({{s[0], s[1]}, {s[2], s[3]}});
    if (figure.arc) item.arc = drawing_arc(*figure.arc);
    item.position = figure.label_at;
    DrawingPointSequence points(item);
    while (const auto p = points.next()) r.add(*p);
  }
  for (const TextNote& note : text_notes) {
    const std::size_t lines = text_lines(note.text).size();
    r.add(note.at);
    // With three lines and y = 50 the lowest point is 50 - 2 * 360 = -670. The test for zero keeps
    // the unsigned count from wrapping on an empty note.
    r.add(note.at[0],
          note.at[1] - static_cast<double>(lines > 0 ? lines - 1 : 0) * kTextLineStepMm);
  }
  if (!std::isfinite(r.min_x)) return {0, 0, 1, 1};
  return {r.min_x, r.min_y, r.max_x, r.max_y};
}

std::size_t count_non_finite_items(const VectorDrawing& drawing) {
  std::size_t count = 0;
  for (const VectorSegment& s : drawing.segments)
    count += !finite_point(s.start) || !finite_point(s.end);
  for (const DetailLine& line : drawing.detail_lines)
    count += !finite_point(line.a) || !finite_point(line.b);
  for (const DimensionFigure& figure : drawing.dimensions) {
    // Strokes, arc and label count separately, so one figure can add several.
    for (const auto& s : figure.segments) {
      count += !(std::isfinite(s[0]) && std::isfinite(s[1]) && std::isfinite(s[2]) &&
                 std::isfinite(s[3]));
    }
    if (figure.arc) count += !finite_arc(drawing_arc(*figure.arc));
    count += !finite_point(figure.label_at);
  }
  for (const TextNote& note : drawing.text_notes) count += !finite_point(note.at);
  for (const GridLine& grid : drawing.grids)
    count += !finite_point(grid.a) || !finite_point(grid.b);
  return count;
}

bool finite_arc(const DrawingArc& arc) {
  return finite_point(arc.centre) && std::isfinite(arc.radius) && std::isfinite(arc.start_angle) &&
         std::isfinite(arc.sweep);
}

}  // namespace dorvek
