/*
 * Turns a stored face dimension into the lines and label to draw, measured against the walls as
 * they are now. Each witness is resolved to a point or a wall face, falling back to its remembered
 * point when that fails. The two points are then projected onto a line through the placement,
 * running in the dimension's measuring direction, and the distance between the projections becomes
 * the label. Lost walls and faces that are no longer parallel do not stop the drawing; they
 * replace the label with a warning. Wall lines are in feet and everything computed here is in
 * millimetres.
 */
#include "src/model/face_dimension_measure.hpp"

#include <algorithm>
#include <cmath>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/length_units.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

PlanPoint add(PlanPoint a, PlanPoint b) { return {a[0] + b[0], a[1] + b[1]}; }
PlanPoint sub(PlanPoint a, PlanPoint b) { return {a[0] - b[0], a[1] - b[1]}; }
PlanPoint scale(PlanPoint a, double k) { return {a[0] * k, a[1] * k}; }
double dot(PlanPoint a, PlanPoint b) { return a[0] * b[0] + a[1] * b[1]; }
double length(PlanPoint a) { return std::hypot(a[0], a[1]); }
// A quarter turn counterclockwise: (1, 0) becomes (0, 1). The sign of a wall side depends on this,
// since side 1 means the left of the wall's direction.
PlanPoint left_normal(PlanPoint u) { return {-u[1], u[0]}; }

// The point a witness remembers for when it cannot be resolved.
PlanPoint remembered_point(const Witness& witness) {
  return std::visit(
      [](const auto& w) -> PlanPoint {
        using W = std::decay_t<decltype(w)>;
        if constexpr (std::is_same_v<W, WallSideWitness>) {
          return w.original;
        } else {
          return w.at;
        }
      },
      witness);
}

PlanPoint resolved_or_remembered(const WitnessResolution& resolution, const Witness& witness) {
  if (const auto* point = std::get_if<WitnessAtPoint>(&resolution)) return point->at;
  if (const auto* face = std::get_if<WitnessAtFace>(&resolution)) return face->at;
  return remembered_point(witness);
}

}  // namespace

std::optional<LinearDimensionFigure> build_linear_dimension_figure(PlanPoint a, PlanPoint b,
                                                                   PlanPoint a_on_line,
                                                                   PlanPoint b_on_line,
                                                                   LengthUnit unit) {
  // The length is taken between the projected ends, not between a and b, so a slanted pair
  // measures only its extent along the line.
  const PlanPoint along = sub(b_on_line, a_on_line);
  const double distance = length(along);
  // Has to come before the division below, which would otherwise yield infinite or NaN
  // coordinates.
  if (!std::isfinite(distance) || distance < 1e-6) return std::nullopt;
  const PlanPoint u = scale(along, 1.0 / distance);
  // The sum of the direction and its normal lies at 45 degrees to the line. At 500 mm the factor
  // is 40; from 812.5 mm on it stays at 65.
  const PlanPoint tick = scale(add(u, left_normal(u)), std::min(0.08 * distance, 65.0));
  LinearDimensionFigure figure;
  figure.line_start = a_on_line;
  figure.line_end = b_on_line;
  // The order matters to callers that index the list: two witness lines, the dimension line, then
  // the two ticks.
  figure.segments = {{a, a_on_line},
                     {b, b_on_line},
                     {a_on_line, b_on_line},
                     {sub(a_on_line, tick), add(a_on_line, tick)},
                     {sub(b_on_line, tick), add(b_on_line, tick)}};
  figure.label = format_length(unit, distance);
  figure.label_at = scale(add(a_on_line, b_on_line), 0.5);
  return figure;
}

// A wall witness is unresolved when its wall is gone, has no line, is shorter than 1e-6 mm, or has
// no finite positive thickness.
WitnessResolution resolve_witness_point(const Witness& witness, const Model& model) {
  if (const auto* point = std::get_if<PointWitness>(&witness)) return WitnessAtPoint{point->at};
  const auto* side = std::get_if<WallSideWitness>(&witness);
  if (!side) return std::monostate{};
  const Element* wall = model.element(side->wall);
  if (!wall || !wall->wall_line) return std::monostate{};
  const WallLine& line = *wall->wall_line;
  const PlanPoint start{line.start[0] * kMillimetresPerFoot, line.start[1] * kMillimetresPerFoot};
  const PlanPoint end{line.end[0] * kMillimetresPerFoot, line.end[1] * kMillimetresPerFoot};
  const PlanPoint d = sub(end, start);
  const double l = length(d);
  if (!std::isfinite(l) || l < 1e-6) return std::monostate{};
  // Written as a negated comparison, so zero and negative thicknesses are both turned away.
  if (!std::isfinite(line.thickness) || !(line.thickness > 0)) return std::monostate{};
  const PlanPoint u = scale(d, 1.0 / l);
  // The position along is a fraction of the wall's length, because d is not normalised. At 0.5 the
  // witness stays in the middle when the wall is lengthened.
  const PlanPoint axis = add(start, scale(d, side->along));
  // Half the thickness, signed by the side. A wall 1 foot thick gives 152.4 mm to the left for
  // side 1 and to the right for side -1.
  const double offset = side->side * line.thickness * kMillimetresPerFoot * 0.5;
  return WitnessAtFace{add(axis, scale(left_normal(u), offset)), u};
}

std::optional<FaceDimensionFigure> resolve_face_dimension(const FaceDimension& dimension,
                                                          const Model& model) {
  const WitnessResolution first = resolve_witness_point(dimension.witnesses[0], model);
  const WitnessResolution second = resolve_witness_point(dimension.witnesses[1], model);
  const PlanPoint a = resolved_or_remembered(first, dimension.witnesses[0]);
  const PlanPoint b = resolved_or_remembered(second, dimension.witnesses[1]);
  std::optional<std::string> warning;
  if (std::holds_alternative<std::monostate>(first) ||
      std::holds_alternative<std::monostate>(second)) {
    warning = std::string(tr("Утрачена опора"));
  }
  const auto* face_a = std::get_if<WitnessAtFace>(&first);
  const auto* face_b = std::get_if<WitnessAtFace>(&second);
  // The measuring direction, kept at unit length in each case below, as the projection relies on
  // it.
  PlanPoint m{1, 0};
  switch (dimension.direction) {
    case FaceDimensionDirection::BetweenFaces:
      // The normal of the first face that resolves. If neither does, the measurement runs along y.
      m = face_a ? left_normal(face_a->direction)
                 : (face_b ? left_normal(face_b->direction) : PlanPoint{0, 1});
      // The same 1e-7 limit as when the dimension is built, so a pair accepted as parallel does
      // not warn until a wall is turned.
      if (face_a && face_b &&
          std::abs(face_a->direction[0] * face_b->direction[1] -
                   face_a->direction[1] * face_b->direction[0]) >= 1e-7) {
        warning = std::string(tr("Опоры больше не параллельны"));
      }
      break;
    case FaceDimensionDirection::Horizontal: m = {1, 0}; break;
    case FaceDimensionDirection::Vertical: m = {0, 1}; break;
    case FaceDimensionDirection::Aligned: {
      const double ab = length(sub(b, a));
      // Coincident ends have no direction of their own; a fixed one avoids dividing by zero and
      // leaves both projections at the same place.
      m = ab >= 1e-6 ? scale(sub(b, a), 1.0 / ab) : PlanPoint{1, 0};
      break;
    }
  }
  const PlanPoint p = dimension.placement;
  // Drops the point onto the line through p. With p (0, 500), m (0, 1) and a (100, 0), the dot
  // product is -500 and the result is (0, 0).
  const PlanPoint a_on_line = add(p, scale(m, dot(sub(a, p), m)));
  const PlanPoint b_on_line = add(p, scale(m, dot(sub(b, p), m)));
  std::optional<LinearDimensionFigure> figure =
      build_linear_dimension_figure(a, b, a_on_line, b_on_line, model.unit);
  if (!figure) {
    if (dimension.id == 0) return std::nullopt;
    // A stored dimension stays visible, at zero length, so it can be found
    // and removed.
    figure = LinearDimensionFigure{a_on_line,
                                   b_on_line,
                                   {{a, a_on_line}, {b, b_on_line}, {a_on_line, b_on_line}},
                                   format_length(model.unit, 0),
                                   a_on_line};
  }
  // Replaces just the text, after either kind of figure has been made, so the lines of a dimension
  // with lost support are still drawn.
  if (warning) figure->label = std::move(*warning);
  return FaceDimensionFigure{dimension.id, std::move(*figure)};
}

}  // namespace dorvek
