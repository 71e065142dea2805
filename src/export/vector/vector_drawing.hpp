#pragma once

// The 2D line drawing of one view, as every vector writer takes it: five
// lists borrowed from their owner, in the order the writers draw them, all in
// plan millimetres (x east, y north) with angles in radians counter-clockwise
// from x. A caller assembles it from the active view just before writing and
// drops it afterwards.

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/export/formats/drawing_points.hpp"
#include "src/model/dimension_figures.hpp"
#include "src/model/model_records.hpp"
#include "src/model/records/gost_annotations.hpp"

namespace dorvek {

// One straight edge of the view's linework; a cut edge lies in the plane
// that cuts the view (drawn heavy), the others are seen beyond it.
struct VectorSegment {
  DrawingPoint start{};
  DrawingPoint end{};
  std::int64_t owner_id = 0;  // not read by the writers
  bool cut = false;
};

struct VectorDrawing {
  std::span<const VectorSegment> segments{};
  std::span<const DetailLine> detail_lines{};
  std::span<const DimensionFigure> dimensions{};
  std::span<const TextNote> text_notes{};
  std::span<const GridLine> grids{};

  // min_x, min_y, max_x, max_y around every point of the drawing (text
  // notes reach 360 mm further down per line after the first; grid bubbles
  // and text widths are not measured). NaN and infinite coordinates leave
  // their range alone; (0, 0, 1, 1) when no point has a finite x.
  std::array<double, 4> bounds() const;
};

// A text's lines: cut at each line feed (a carriage return before it belongs
// to the line end), no extra line after a final line feed, none at all for
// an empty text.
std::vector<std::string_view> text_lines(std::string_view text);

// Both coordinates finite (inline: the writers ask it of every line); an arc
// whose centre, radius and angles all are.
inline bool finite_point(const DrawingPoint& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]);
}
bool finite_arc(const DrawingArc& arc);

// A dimension's arc as the writers draw arcs.
inline DrawingArc drawing_arc(const DimensionArc& arc) {
  return {arc.centre, arc.radius, arc.start_angle, arc.sweep};
}

// The items the writers leave out for a NaN or infinite coordinate: a line
// (segment, detail line, dimension stroke, grid axis with its bubbles), an
// arc, or the anchor of a label or note. Callers report the count.
std::size_t count_non_finite_items(const VectorDrawing& drawing);

// The chords of an arc, one per started 5 degrees of sweep (at least one).
std::vector<DrawingSegment> arc_chords(const DrawingArc& arc);

}  // namespace dorvek
