/*
 * Turns one stored level or grid rectangle into the line, heads and labels a sheet draws, or into
 * nothing when the view has no line to show. The rectangle is shifted by the pending edit, then
 * projected into view coordinates, where the edge-on, crop and depth tests run. Geometry stays in
 * feet until the final loop puts it on paper. The same offset has to reach the corners, the view's
 * own extent and the leader points, or they would come apart after an edit.
 */
#include "src/model/datum_placement/place_datum_in_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "quelmar/base/units.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
// A view whose up axis leans further than this from the vertical does not
// see datums edge-on.
constexpr double kHorizontalUp = 0.99999999;
// Corners whose cross coordinate differs by more than this (feet) do not
// make a line.
constexpr double kEdgeOn = 0.001;

double dot(const DatumPoint& a, const DatumPoint& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The offset moving the stored rectangle to the model as it is now.
std::optional<DatumPoint> edit_offset(const DatumSource& datum, const Model& model) {
  if (datum.is_level) {
    const auto level = std::ranges::find(model.levels, datum.id, &Level::id);
    if (level == model.levels.end()) return std::nullopt;
    return DatumPoint{0, 0, level->elevation - datum.stored_elevation_ft};
  }
  // A grid without a pending shift gets a zero offset and is drawn where it was stored; only an
  // unlisted level yields none.
  const auto shift = model.wall_grid.shifts_mm.find(datum.id);
  if (shift == model.wall_grid.shifts_mm.end()) return DatumPoint{};
  for (const auto& [id, grid] : model.wall_grid.grids) {
    if (id != datum.id) continue;
    const auto normal = grid_positive_normal(grid);
    if (!normal) break;
    // The shift runs along the plan normal, so 304.8 mm on a normal of (1, 0) moves the grid 1 ft
    // in x and leaves its height alone.
    const double feet = shift->second / kMillimetresPerFoot;
    return DatumPoint{(*normal)[0] * feet, (*normal)[1] * feet, 0};
  }
  return DatumPoint{};
}

}  // namespace

std::string datum_elevation_text(LengthUnit unit, double millimetres) {
  double value = millimetres;
  int decimals = 0;
  switch (unit) {
    case LengthUnit::Mm: break;
    case LengthUnit::Cm: value /= 10, decimals = 1; break;
    case LengthUnit::M: value /= 1000, decimals = 3; break;
    case LengthUnit::Ft: value /= kMillimetresPerFoot, decimals = 3; break;
  }
  char buffer[64];
  // Rounding happens here, so the sign has to be checked on the text afterwards: -0.2 mm is
  // negative yet prints as "-0".
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // A level a hair below zero is at zero, not at "-0".
  if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

DatumRect project_datum_rect(const DatumRect& corners, const DatumView& view) {
  DatumRect out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const DatumPoint d = {corners[i][0] - view.origin[0], corners[i][1] - view.origin[1],
                          corners[i][2] - view.origin[2]};
    // These are distances in feet only while the axes have unit length.
    out[i] = {dot(d, view.right), dot(d, view.up), dot(d, view.direction)};
  }
  return out;
}

std::optional<DatumDrawing> place_datum_in_view(const DatumSource& datum, const DatumView& view,
                                                const Model& model) {
  DatumDrawing out;
  out.is_level = datum.is_level;
  out.id = datum.id;
  out.attributes_id = datum.attributes_id;
  out.show_elevation = datum.is_level && datum.show_elevation;
  if (datum.is_level) {
    const auto level = std::ranges::find(model.levels, datum.id, &Level::id);
    if (level == model.levels.end()) return std::nullopt;
    out.label = level->name;
    const double mm = level->elevation * kMillimetresPerFoot;
    // Both formatters take millimetres; the prefix and suffix go only with the datum's own format.
    out.elevation_label = datum.format
                              ? datum.prefix + datum.format->format_length(mm) + datum.suffix
                              : datum_elevation_text(model.unit, mm);
  } else {
    out.label = datum.name;
  }

  const auto offset = edit_offset(datum, model);
  if (!offset) return std::nullopt;
  DatumRect moved = datum.corners;
  for (DatumPoint& corner : moved)
    for (int axis = 0; axis < 3; ++axis) corner[axis] += (*offset)[axis];

  // Written as a negation so that a NaN axis is refused too. An up axis tilted by 0.001 rad has z
  // 0.9999995 and already fails.
  if (!(view.up[2] >= kHorizontalUp)) return std::nullopt;
  const DatumRect seen = project_datum_rect(moved, view);
  // A level is a horizontal line (its y fixed), a grid a vertical one.
  const int cross = datum.is_level ? 1 : 0;
  const int along = datum.is_level ? 0 : 1;
  double cross_lo = std::numeric_limits<double>::infinity(), cross_hi = -cross_lo;
  for (const DatumPoint& corner : seen) {
    cross_lo = std::min(cross_lo, corner[cross]);
    cross_hi = std::max(cross_hi, corner[cross]);
  }
  if (!(cross_hi - cross_lo <= kEdgeOn)) return std::nullopt;
  const double at = seen[0][cross];
  if (at < view.crop_min[cross] || at > view.crop_max[cross]) return std::nullopt;

  // The part within the depth: inner corners and the edges' crossings of
  // the two depth limits.
  const double near = view.crop_min[2], far = view.crop_max[2];
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  const auto take = [&](double value) {
    lo = std::min(lo, value);
    hi = std::max(hi, value);
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const DatumPoint& a = seen[i];
    const DatumPoint& b = seen[(i + 1) % 4];
    if (a[2] >= near && a[2] <= far) take(a[along]);
    for (const double limit : {near, far}) {
      // Negative only when the edge's ends lie strictly on opposite sides of the limit. An end
      // exactly on it is taken as a corner instead, and equal depths cannot reach the division
      // below.
      if ((a[2] - limit) * (b[2] - limit) >= 0 || a[2] == b[2]) continue;
      // An edge from x 20 at depth -10 to x 40 at depth 50 meets depth 0 at t = 1/6, giving 23.33,
      // and depth 30 at t = 2/3, giving 33.33.
      const double t = (limit - a[2]) / (b[2] - a[2]);
      take(a[along] + t * (b[along] - a[along]));
    }
  }
  // Both are still infinite when nothing was taken.
  if (!(lo <= hi)) return std::nullopt;
  // Only a line wholly beside the crop is dropped; one that sticks out partly keeps its full
  // length.
  if (hi < view.crop_min[along] || lo > view.crop_max[along]) return std::nullopt;

  // End 1 is the end nearer the rectangle's first corner.
  std::array<double, 2> ends = {lo, hi};
  if (std::abs(seen[0][along] - hi) < std::abs(seen[0][along] - lo)) std::swap(ends[0], ends[1]);
  // The view's own extent replaces just the two end positions. Its other coordinates are dropped,
  // so the line keeps the cross position found from the rectangle.
  if (datum.view_extent) {
    DatumRect extent{};
    extent[0] = (*datum.view_extent)[0];
    extent[1] = (*datum.view_extent)[1];
    for (int e = 0; e < 2; ++e)
      for (int axis = 0; axis < 3; ++axis) extent[e][axis] += (*offset)[axis];
    const DatumRect placed = project_datum_rect(extent, view);
    ends = {placed[0][along], placed[1][along]};
  }
  // A leader's points as the view sees them, moved with the datum.
  const auto on_paper = [&](const DatumPoint& model) {
    const DatumPoint d = {model[0] + (*offset)[0] - view.origin[0],
                          model[1] + (*offset)[1] - view.origin[1],
                          model[2] + (*offset)[2] - view.origin[2]};
    return std::array<double, 2>{dot(d, view.right) * view.scale, dot(d, view.up) * view.scale};
  };
  for (int e = 0; e < 2; ++e) {
    std::array<double, 2> point{};
    point[along] = ends[e] * view.scale;
    point[cross] = at * view.scale;
    out.line[e] = point;
    out.head_points[e] = point;
    if (const auto& leader = datum.leaders[e]) {
      out.elbows[e] = on_paper((*leader)[0]);
      out.head_points[e] = on_paper((*leader)[1]);
    }
  }
  out.heads = datum.view_heads ? *datum.view_heads : datum.heads;
  return out;
}

}  // namespace dorvek
