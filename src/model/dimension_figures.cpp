/*
 * Builds the strokes, arcs and labels of a level's dimensions. Model::plan_dimensions walks the
 * drafted dimensions, the measurements, the native dimensions and the face dimensions in that
 * order, and the result keeps it. For linear ones the code here settles where the dimension line
 * runs and leaves the figure to build_linear_dimension_figure, while angles and radii are drawn
 * stroke by stroke. Input that gives no figure is skipped silently, so a position in the result
 * does not match one in the source lists.
 */
#include "src/model/dimension_figures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "src/model/face_dimension_measure.hpp"
#include "src/model/length_units.hpp"

namespace dorvek {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

PlanPoint add(PlanPoint a, PlanPoint b) { return {a[0] + b[0], a[1] + b[1]}; }
PlanPoint sub(PlanPoint a, PlanPoint b) { return {a[0] - b[0], a[1] - b[1]}; }
PlanPoint scale(PlanPoint a, double k) { return {a[0] * k, a[1] * k}; }
double dot(PlanPoint a, PlanPoint b) { return a[0] * b[0] + a[1] * b[1]; }
std::array<double, 4> segment(PlanPoint a, PlanPoint b) { return {a[0], a[1], b[0], b[1]}; }

bool finite(PlanPoint p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

std::optional<DimensionFigure> linear_figure(const LinearMeasure& m, LengthUnit unit) {
  // A point off the plan would still leave a finite dimension line along
  // the other axis, drawn from nowhere.
  if (!finite(m.first) || !finite(m.second) || !finite(m.placement)) return std::nullopt;
  const double dx = m.second[0] - m.first[0], dy = m.second[1] - m.first[1];
  bool horizontal = false;
  if (std::abs(dy) < 1e-6) {
    horizontal = true;
  } else if (std::abs(dx) < 1e-6) {
    horizontal = false;
  } else {
    const double min_x = std::min(m.first[0], m.second[0]),
                 max_x = std::max(m.first[0], m.second[0]);
    const double min_y = std::min(m.first[1], m.second[1]),
                 max_y = std::max(m.first[1], m.second[1]);
    // How far the placement lies outside the points' box on each axis, negative when inside. For
    // points (0, 0) and (400, 1000) with placement (450, 1400) the values are 50 and 400, so the
    // line is horizontal and measures 400, not the slanted distance.
    const double dx_out = std::max(m.placement[0] - max_x, min_x - m.placement[0]);
    const double dy_out = std::max(m.placement[1] - max_y, min_y - m.placement[1]);
    horizontal = dy_out >= dx_out;
  }
  const PlanPoint start =
      horizontal ? PlanPoint{m.first[0], m.placement[1]} : PlanPoint{m.placement[0], m.first[1]};
  const PlanPoint end =
      horizontal ? PlanPoint{m.second[0], m.placement[1]} : PlanPoint{m.placement[0], m.second[1]};
  const auto figure = build_linear_dimension_figure(m.first, m.second, start, end, unit);
  if (!figure) return std::nullopt;
  return dimension_figure_of(*figure);
}

std::optional<DimensionFigure> angular_figure(const AngularMeasure& m) {
  const PlanPoint r1 = sub(m.first, m.vertex), r2 = sub(m.second, m.vertex);
  const double radius = 0.6 * std::min(std::hypot(r1[0], r1[1]), std::hypot(r2[0], r2[1]));
  const double a1 = std::atan2(r1[1], r1[0]), a2 = std::atan2(r2[1], r2[0]);
  // Wraps the difference into -π..π, so the smaller angle is measured: arms at 170° and -170° give
  // 20°, not 340°.
  const double s = std::atan2(std::sin(a2 - a1), std::cos(a2 - a1));
  if (!std::isfinite(radius) || radius < 1e-6) return std::nullopt;
  // Needed besides the radius test: std::min returns its first argument when the second is NaN, so
  // a NaN in the second arm can leave the radius finite and show only here. Arms in the same
  // direction stop here too.
  if (!std::isfinite(s) || std::abs(s) < 1e-8) return std::nullopt;
  // A negative turn means the second arm comes first counter-clockwise; starting from it keeps the
  // sweep positive for either order of the arms.
  const double start = s < 0 ? a2 : a1;
  const double sweep = std::abs(s);
  const double d = std::min(0.1 * radius, 65.0);
  DimensionFigure figure;
  figure.segments = {segment(m.vertex, m.first), segment(m.vertex, m.second)};
  for (const double a : {start, start + sweep}) {
    const PlanPoint radial{std::cos(a), std::sin(a)};
    const PlanPoint p = add(m.vertex, scale(radial, radius));
    // Tangent minus radial slants the tick at 45° to the arc. A 240 mm radius has d = 24, so its
    // ticks are 2 × 24 × √2 long.
    const PlanPoint j = scale(sub(PlanPoint{-radial[1], radial[0]}, radial), d);
    figure.segments.push_back(segment(sub(p, j), add(p, j)));
  }
  figure.arc = DimensionArc{m.vertex, radius, start, sweep};
  char text[48];
  std::snprintf(text, sizeof text, "%.1f", sweep * kDegreesPerRadian);
  figure.label = std::string(text) + "°";
  const double middle = start + sweep / 2;
  figure.label_at = add(m.vertex, scale(PlanPoint{std::cos(middle), std::sin(middle)}, radius));
  return figure;
}

std::optional<DimensionFigure> radial_figure(const RadialMeasure& m, LengthUnit unit) {
  const PlanPoint v = sub(m.rim, m.center);
  const double length = std::hypot(v[0], v[1]);
  if (!std::isfinite(length) || length < 1e-6) return std::nullopt;
  const double arrow = std::min(0.15 * length, 120.0);
  const PlanPoint u = scale(v, 1.0 / length);
  DimensionFigure figure;
  figure.segments = {segment(m.center, m.rim)};
  // Each stroke goes back from the rim by the arrow length and sideways by 0.3 of it. With the
  // centre at (0, 0) and the rim at (0, 2000) the arrow is 120 and the strokes end at (36, 1880)
  // and (-36, 1880).
  for (const double k : {-1.0, 1.0})
    figure.segments.push_back(segment(
        m.rim, sub(m.rim, scale(PlanPoint{u[0] + 0.3 * k * u[1], u[1] - 0.3 * k * u[0]}, arrow))));
  figure.label = "R " + format_length(unit, length);
  figure.label_at = scale(add(m.center, m.rim), 0.5);
  return figure;
}

}  // namespace

std::optional<DimensionKind> dimension_kind_of(const MeasuredDimension& measured) {
  const std::vector<PlanPoint>& p = measured.points;
  switch (measured.kind) {
    case MeasureKind::Linear:
      if (p.size() < 2) return std::nullopt;
      // The middle lies inside the points' box by half of each side, so without a placement the
      // longer side is the one measured.
      return LinearMeasure{p[0], p[1], p.size() > 2 ? p[2] : scale(add(p[0], p[1]), 0.5)};
    case MeasureKind::Radial:
      if (p.size() < 2) return std::nullopt;
      return RadialMeasure{p[0], p[1]};
    case MeasureKind::Angular:
      if (p.size() < 3) return std::nullopt;
      return AngularMeasure{p[1], p[0], p[2]};
  }
  return std::nullopt;
}

std::optional<DimensionFigure> build_dimension_annotation_figure(const DimensionKind& kind,
                                                                 LengthUnit unit) {
  if (const auto* linear = std::get_if<LinearMeasure>(&kind)) return linear_figure(*linear, unit);
  if (const auto* angular = std::get_if<AngularMeasure>(&kind)) return angular_figure(*angular);
  return radial_figure(std::get<RadialMeasure>(kind), unit);
}

DimensionFigure dimension_figure_of(const LinearDimensionFigure& linear) {
  DimensionFigure figure;
  figure.measure_line = std::array<PlanPoint, 2>{linear.line_start, linear.line_end};
  for (const auto& s : linear.segments) figure.segments.push_back(segment(s[0], s[1]));
  figure.label = linear.label;
  figure.label_at = linear.label_at;
  return figure;
}

std::vector<DimensionFigure> Model::plan_dimensions(std::size_t level_index, bool use_plan,
                                                    ElementId plan) const {
  std::vector<DimensionFigure> out;
  std::optional<ElementId> level_id;
  // An index past the end leaves no level id; then no owner hides a dimension, and the face
  // dimensions are skipped.
  if (level_index < levels.size()) level_id = levels[level_index].id;
  // The plan in effect: the one asked for, else the level's first floor
  // plan that carries dimensions (the one the level's plan stands for).
  std::optional<ElementId> in_effect;
  if (use_plan) {
    in_effect = plan;
  } else if (level_id) {
    const auto first = std::ranges::find_if(
        dimension_plans, [&](const DimensionFloorPlan& p) { return p.level_id == *level_id; });
    if (first != dimension_plans.end()) in_effect = first->id;
  }
  // A dimension another floor plan of the level owns is that plan's alone;
  // one without an owner, or owned by a view that is no floor plan of the
  // level, is drawn on the level's plan: hiding it would lose it from view.
  const auto elsewhere = [&](const std::optional<ElementId>& owner) {
    // An owner of 0 counts as none. On a level with plans 40 and 41, plan 40 in effect hides what
    // 41 owns; asking for an id that is neither hides what both own.
    if (!owner || *owner == 0 || (in_effect && *owner == *in_effect)) return false;
    return level_id && std::ranges::any_of(dimension_plans, [&](const DimensionFloorPlan& p) {
             return p.id == *owner && p.level_id == *level_id;
           });
  };

  for (const DimAnnotation& d : dims) {
    if (d.level != level_index) continue;
    const PlanPoint ab = sub(d.b, d.a);
    // The lower bound avoids a division by zero when a and b coincide; the normal is then zero.
    const PlanPoint n =
        scale(PlanPoint{-ab[1], ab[0]}, 1.0 / std::max(std::hypot(ab[0], ab[1]), 1e-6));
    // Keeps only the part of the offset across a-b, so the dimension line stays parallel to it: a
    // (0, 0), b (1000, 0) and offset (400, 300) shift it by (0, 300).
    const PlanPoint o = scale(n, dot(sub(d.offset, d.a), n));
    if (const auto f = build_linear_dimension_figure(d.a, d.b, add(d.a, o), add(d.b, o), unit))
      out.push_back(dimension_figure_of(*f));
  }
  for (const MeasuredDimension& m : measured_dims) {
    if (m.level != level_index) continue;
    if (const auto kind = dimension_kind_of(m))
      if (auto f = build_dimension_annotation_figure(*kind, unit)) out.push_back(std::move(*f));
  }
  for (const NativePlanDimension& d : native_dims) {
    if (d.deleted || d.level_index != level_index || elsewhere(d.owner_view)) continue;
    // The dimension line runs through the placement along the normal, the
    // direction the witnesses are measured in.
    const double nl = std::hypot(d.normal[0], d.normal[1]);
    // The first test catches a zero or NaN length, the second an infinite one; none of them can be
    // scaled to a unit normal.
    if (!(nl > 0) || !std::isfinite(nl)) continue;
    const PlanPoint n = scale(d.normal, 1.0 / nl);
    const auto onto_line = [&](const PlanPoint& w) {
      return add(d.placement, scale(n, dot(sub(w, d.placement), n)));
    };
    const auto f = build_linear_dimension_figure(
        d.witnesses[0], d.witnesses[1], onto_line(d.witnesses[0]), onto_line(d.witnesses[1]), unit);
    if (!f) continue;
    DimensionFigure figure = dimension_figure_of(*f);
    figure.source_id = d.element;
    // The document's value is kept beside the label, which is in the display unit; the native text
    // is written from this value, not from the distance between the witnesses.
    figure.native_value_mm = d.axis_distance_mm;
    if (d.linear_format) figure.native_label = d.linear_format->format_length(d.axis_distance_mm);
    out.push_back(std::move(figure));
  }
  // Face dimensions are matched by level id, the other kinds by level index.
  if (level_id)
    for (const FaceDimension& d : face_dims)
      if (d.level_id == *level_id && !elsewhere(d.owner_view))
        if (const auto f = resolve_face_dimension(d, *this)) {
          out.push_back(dimension_figure_of(f->figure));
          out.back().face_dimension = d.id;
        }
  return out;
}

}  // namespace dorvek
