#pragma once

// The surfaces and curves that boundary-representation faces and their
// edges are defined on, read from their record objects into small values
// and evaluated there. Parameters are used exactly as stored: no range is
// normalised, no axis vector is normalised, and evaluation outside a stored
// parameter range extrapolates with the same formula (Revit's own loops
// rely on that at seams).

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/grep_mesh/transform.hpp"
#include "quelmar/grep_mesh/vec3_math.hpp"

namespace quelmar {

namespace curve {
struct Arc {
  Vec3 centre, x_axis, y_axis;
  double radius = 0;
};
struct Line {
  Vec3 origin, direction;
};
struct Ellipse {
  Vec3 centre, x_axis, y_axis;
  double x_radius = 0, y_radius = 0;
};
struct HermiteSpline {
  std::vector<double> parameters;  // n >= 2, as long as points and tangents
  std::vector<Vec3> points;
  std::vector<Vec3> tangents;
};
}  // namespace curve

using BrepCurve = std::variant<curve::Arc, curve::Line, curve::Ellipse, curve::HermiteSpline>;

struct HermiteGrid {
  std::vector<double> u_params;  // nu >= 2
  std::vector<double> v_params;  // nv >= 2
  // nu·nv each; node (i, j) is element i + nu·j (u varies fastest).
  std::vector<Vec3> points, u_tangents, v_tangents, twists;
};

namespace surface {
struct Plane {
  Vec3 origin, x_axis, y_axis;
};
struct Cylinder {
  Vec3 origin, x_axis, y_axis, axis;
  double radius = 0;
};
struct Cone {
  Vec3 apex, x_axis, y_axis, axis;
  double sin_half_angle = 0, cos_half_angle = 1;
};
struct Revolution {
  BrepCurve profile;
  Vec3 origin, x_axis, y_axis, axis;
};
// One side of a ruled surface: a curve over a parameter range, or the point
// the side degenerates to.
struct RuledCurveSide {
  BrepCurve curve;
  double start = 0, end = 0;
};
using RuledSide = std::variant<RuledCurveSide, Vec3>;
struct Ruled {
  RuledSide first, second;
};
struct Hermite {
  std::unique_ptr<HermiteGrid> grid;
};
}  // namespace surface

using BrepSurface = std::variant<surface::Plane, surface::Cylinder, surface::Cone,
                                 surface::Revolution, surface::Ruled, surface::Hermite>;

// u is an angle on these surfaces (loops that cross the seam are unwrapped).
bool surface_has_angular_u(const BrepSurface& s);
// Inline: every face asks it twice, and its call cost more than the test.
inline bool surface_is_plane(const BrepSurface& s) {
  return std::holds_alternative<surface::Plane>(s);
}

struct RecordBytes;

// The surface object at `position`, or the label of an unsupported one: its
// class name, followed by its pointer targets' class names in parentheses
// when it has any ("SurfRev(GArc)"). With `bytes`, a plane the record was
// decoded without values for is read from them (`GrepClasses::plane_layout`).
std::expected<BrepSurface, std::string> read_surface_definition(const GrepClasses& grep,
                                                                const DecodedRecord& record,
                                                                std::uint64_t position,
                                                                const RecordBytes* bytes = nullptr);
std::optional<BrepCurve> read_curve_definition(NodeKind kind, const Object& curve);

Vec3 eval_curve_point(const BrepCurve& c, double t);
Vec3 eval_surface_point(const BrepSurface& s, double u, double v);
// Whether `s` is a cylinder or a cone, whose point at (u, v) reads u only
// through its cosine and sine; then eval_turned_surface_point gives it
// from them (`std::cos(u)`, `std::sin(u)`), the same bits as
// eval_surface_point, for a caller that has them from a point before.
bool surface_turns_by_angle(const BrepSurface& s);
Vec3 eval_turned_surface_point(const BrepSurface& s, double cos_u, double sin_u, double v);
// eval_surface_point at each of `points` (u, v), appended to `out` in
// order, bit for bit: a plane's without a dispatch per point (the points of
// a wall's faces are lifted twice each, and the call was most of it).
void surface_points(const BrepSurface& s, std::span<const std::array<double, 2>> points,
                    std::vector<Vec3>& out);
// The same written to `out[0]` on, room for all of `points` there and
// none of them in it: for a caller that keeps its room from loop to loop,
// as a list grown point by point read its end and room again for each.
void surface_points_to(const BrepSurface& s, std::span<const std::array<double, 2>> points,
                       Vec3* out);
// surface_points_to for a plane, inline, `out` overlapping none of
// `points`: a face loop's points (nine in the mean) were lifted by a call
// of their own, and its setup (the surface's kind tested, `out` checked
// against `points`, the registers saved) cost a tenth of their lift. The
// same sums in the same order as eval_surface_point: the same bits.
inline void plane_points_to(const surface::Plane& p, const std::array<double, 2>* __restrict points,
                            std::size_t count, Vec3* __restrict out) {
  // A copy the compiler may keep in registers: the points written could
  // be the plane's own numbers for all it knows, and it read all nine
  // again for every point.
  const surface::Plane held = p;
  for (std::size_t i = 0; i < count; ++i)
    out[i] = vec::add(vec::add(held.origin, vec::scale(held.x_axis, points[i][0])),
                      vec::scale(held.y_axis, points[i][1]));
}
// Unit normal at (u, v); the zero vector where it cannot be normalised.
Vec3 surface_normal(const BrepSurface& s, double u, double v);
// A plane's `surface_normal` and `parameter_scale`, the same everywhere on
// it and the same bits: inline for the faces of planes, most of a
// building's, which took each through a call and its test of the surface's
// kind.
inline Vec3 plane_normal(const surface::Plane& p) {
  return vec::normalised(vec::cross(p.x_axis, p.y_axis));
}
inline std::pair<double, double> plane_parameter_scale(const surface::Plane& p) {
  return {vec::length(p.x_axis), vec::length(p.y_axis)};
}
// surface_normal at each of `points` (u, v), appended to `out` in order.
// Ruled surfaces evaluate their sides once per distinct u: the vertices of
// a ruled face share their u in pairs or more, and the sides are most of
// the work of their normals. A cylinder's and a cone's take the cosine
// and sine of their u from those the thread keeps (angle_cos_sin.hpp).
void surface_normals(const BrepSurface& s, std::span<const std::array<double, 2>> points,
                     std::vector<Vec3>& out);
// Feet covered by one unit of u and of v near (u, v).
std::pair<double, double> parameter_scale(const BrepSurface& s, double u, double v);

struct KnotSpan {
  std::size_t index = 0;  // the span [index, index + 1]
  double local = 0;       // not clamped: outside the params the end spans extrapolate
};
// `params` ascending, at least two.
KnotSpan find_knot_span(std::span<const double> params, double x);

}  // namespace quelmar
