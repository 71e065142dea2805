/*
 * Turns solid shapes held in feet into STEP entity lines, written through a shared StepWriter
 * whose write() returns the number that later lines use as a reference. write_step_solid first
 * bounds the nesting of boolean operands, then write_solid picks a branch by shape kind and
 * recurses for booleans. Sweeps take their cross-section from write_step_profile, which hands free
 * outlines to write_outline. Parts are written before the line that refers to them, since that
 * line needs their numbers. An empty result means no usable entity came out, and the reasons are
 * tallied in w.report, which all these functions share.
 */
#include "quelmar/ifc/step_writer/step_solids.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quelmar/ifc/step_writer/step_text.hpp"

namespace quelmar {
namespace {

// The double overload rejects NaN and both infinities; the point overload fails as soon as one
// coordinate does.
bool finite(double v) { return std::isfinite(v); }
bool finite(const Point3& p) { return finite(p[0]) && finite(p[1]) && finite(p[2]); }

// The finiteness test matters for infinity, which would pass the comparison with zero; NaN, zero
// and negative values fail too.
bool positive(double v) { return std::isfinite(v) && v > 0; }

// Scales feet by the writer's length factor before formatting. With a factor of 0.3048, 10 feet is
// formatted as 3.048. Pass only unscaled feet here, or the factor is applied twice.
std::string len(const StepWriter& w, double feet) { return step_fixed(feet * w.units.length); }

// Expects finite coordinates: callers test the point first, because nothing is checked or counted
// here.
std::uint64_t write_point3(StepWriter& w, const Point3& feet) {
  return w.write(fmt::format("IFCCARTESIANPOINT(({},{},{}))", len(w, feet[0]), len(w, feet[1]),
                             len(w, feet[2])));
}

// Writes the vector scaled to unit length, without the length factor because a direction has no
// unit: (3,0,4) has length 5 and becomes (0.6,0,0.8). A zero or near-zero vector has no direction
// to normalise and gives an empty result, as does a non-finite one. The report is left to the
// caller.
std::optional<std::uint64_t> write_direction(StepWriter& w, const Point3& d) {
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!finite(length) || length < 1e-12) return std::nullopt;
  return w.write(fmt::format("IFCDIRECTION(({},{},{}))", step_fixed(d[0] / length),
                             step_fixed(d[1] / length), step_fixed(d[2] / length)));
}

// Writes a placement at the 2D origin with its x axis along (1,0), as three new lines on each
// call. Sweeps use it to place their profile in its own plane.
std::uint64_t write_origin_2d(StepWriter& w) {
  const std::uint64_t point = w.write("IFCCARTESIANPOINT((0.,0.))");
  const std::uint64_t direction = w.write("IFCDIRECTION((1.,0.))");
  return w.write(fmt::format("IFCAXIS2PLACEMENT2D(#{},#{})", point, direction));
}

// Writes a closed polyline profile from free points and returns its number. It counts its own
// failures, so callers must not count an empty result again.
std::optional<std::uint64_t> write_outline(StepWriter& w, const ArbitraryClosedProfile& p) {
  // The outline in the written unit, without non-finite points and without
  // the zero-length edges that repeated points make.
  std::vector<Point2> points;
  // Points are scaled first, so the 1e-9 tolerances below are in the written unit, not in feet.
  // Leaving out a non-finite point joins its two neighbours by a straight edge.
  for (const Point2& feet : p.points) {
    const Point2 at{feet[0] * w.units.length, feet[1] * w.units.length};
    if (!finite(at[0]) || !finite(at[1])) {
      ++w.report.non_finite_left_out;
      continue;
    }
    // Compares with the last point kept, not the last one read, so a run of tiny steps still
    // yields a point once it has moved far enough in total.
    if (!points.empty() && std::fabs(points.back()[0] - at[0]) <= 1e-9 &&
        std::fabs(points.back()[1] - at[1]) <= 1e-9)
      continue;
    points.push_back(at);
  }
  // Drops end points that repeat the start, because the start is added again by number below. A
  // square given as A,B,C,D,A is cut to A,B,C,D, and the polyline then refers to A,B,C,D,A with A
  // written once. The size test keeps one point, so front() and back() stay valid.
  while (points.size() > 1 && std::fabs(points.back()[0] - points.front()[0]) <= 1e-9 &&
         std::fabs(points.back()[1] - points.front()[1]) <= 1e-9)
    points.pop_back();
  // Fewer than three distinct neighbouring points cannot enclose an area.
  if (points.size() < 3) {
    ++w.report.degenerate_shapes;
    return std::nullopt;
  }
  std::vector<std::uint64_t> ids;
  for (const Point2& at : points)
    ids.push_back(
        w.write(fmt::format("IFCCARTESIANPOINT(({},{}))", step_fixed(at[0]), step_fixed(at[1]))));
  ids.push_back(ids.front());  // closed: the polyline ends where it began
  const std::uint64_t polyline = w.write(fmt::format("IFCPOLYLINE(({}))", step_refs(ids)));
  return w.write(fmt::format("IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#{})", polyline));
}

// Folds positive() over the arguments with &&, so a single zero, negative or non-finite dimension
// fails the whole profile.
template <typename... D>
bool all_positive(D... dimensions) {
  return (positive(dimensions) && ...);
}

}  // namespace

// Writes the cross-section and returns its number, or empty after counting one degenerate shape.
// The placement must already be written; the parametric profiles refer to it, while a free outline
// carries its own coordinates and does not use it.
std::optional<std::uint64_t> write_step_profile(StepWriter& w, const Extrusion& extrusion,
                                                std::uint64_t placement) {
  // Without an override the section is a plain rectangle of the extrusion's width and depth.
  const ProfileDef profile = extrusion.profile_override.value_or(
      ProfileDef{RectangleProfile{extrusion.width_feet, extrusion.depth_feet}});
  // Shared exit for bad dimensions: counts the shape once and gives the empty result. The outline
  // branch does not use it because write_outline does its own counting.
  const auto fail = [&]() -> std::optional<std::uint64_t> {
    ++w.report.degenerate_shapes;
    return std::nullopt;
  };
  return std::visit(
      [&](const auto& p) -> std::optional<std::uint64_t> {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, RectangleProfile>) {
          if (!all_positive(p.width_feet, p.depth_feet)) return fail();
          return w.write(fmt::format("IFCRECTANGLEPROFILEDEF(.AREA.,$,#{},{},{})", placement,
                                     len(w, p.width_feet), len(w, p.depth_feet)));
        } else if constexpr (std::is_same_v<P, CircleProfile>) {
          if (!all_positive(p.radius_feet)) return fail();
          return w.write(fmt::format("IFCCIRCLEPROFILEDEF(.AREA.,$,#{},{})", placement,
                                     len(w, p.radius_feet)));
        } else if constexpr (std::is_same_v<P, IShapeProfile>) {
          // Attributes are positional, so the order of the arguments is part of the format: this
          // class takes width before depth, while the T, L and U classes below take depth first.
          // Each $ leaves an optional attribute unset.
          if (!all_positive(p.overall_width_feet, p.overall_depth_feet, p.web_thickness_feet,
                            p.flange_thickness_feet))
            return fail();
          return w.write(fmt::format("IFCISHAPEPROFILEDEF(.AREA.,$,#{},{},{},{},{},$,$,$)",
                                     placement, len(w, p.overall_width_feet),
                                     len(w, p.overall_depth_feet), len(w, p.web_thickness_feet),
                                     len(w, p.flange_thickness_feet)));
        } else if constexpr (std::is_same_v<P, TShapeProfile>) {
          if (!all_positive(p.overall_depth_feet, p.flange_width_feet, p.web_thickness_feet,
                            p.flange_thickness_feet))
            return fail();
          return w.write(fmt::format("IFCTSHAPEPROFILEDEF(.AREA.,$,#{},{},{},{},{},$,$,$,$,$)",
                                     placement, len(w, p.overall_depth_feet),
                                     len(w, p.flange_width_feet), len(w, p.web_thickness_feet),
                                     len(w, p.flange_thickness_feet)));
        } else if constexpr (std::is_same_v<P, LShapeProfile>) {
          if (!all_positive(p.overall_depth_feet, p.overall_width_feet, p.thickness_feet))
            return fail();
          return w.write(fmt::format("IFCLSHAPEPROFILEDEF(.AREA.,$,#{},{},{},{},$,$,$)", placement,
                                     len(w, p.overall_depth_feet), len(w, p.overall_width_feet),
                                     len(w, p.thickness_feet)));
        } else if constexpr (std::is_same_v<P, UShapeProfile>) {
          if (!all_positive(p.overall_depth_feet, p.flange_width_feet, p.web_thickness_feet,
                            p.flange_thickness_feet))
            return fail();
          return w.write(fmt::format("IFCUSHAPEPROFILEDEF(.AREA.,$,#{},{},{},{},{},$,$,$)",
                                     placement, len(w, p.overall_depth_feet),
                                     len(w, p.flange_width_feet), len(w, p.web_thickness_feet),
                                     len(w, p.flange_thickness_feet)));
        } else if constexpr (std::is_same_v<P, RectangleHollowProfile>) {
          if (!all_positive(p.overall_width_feet, p.overall_depth_feet, p.wall_thickness_feet))
            return fail();
          return w.write(fmt::format("IFCRECTANGLEHOLLOWPROFILEDEF(.AREA.,$,#{},{},{},{},$,$)",
                                     placement, len(w, p.overall_width_feet),
                                     len(w, p.overall_depth_feet), len(w, p.wall_thickness_feet)));
        } else if constexpr (std::is_same_v<P, CircleHollowProfile>) {
          if (!all_positive(p.radius_feet, p.wall_thickness_feet)) return fail();
          return w.write(fmt::format("IFCCIRCLEHOLLOWPROFILEDEF(.AREA.,$,#{},{},{})", placement,
                                     len(w, p.radius_feet), len(w, p.wall_thickness_feet)));
        } else {
          // Takes whatever alternative the branches above do not name. A new profile type needs
          // its own branch, since write_outline accepts only an ArbitraryClosedProfile.
          return write_outline(w, p);
        }
      },
      profile);
}

// Measures how deep boolean operands nest: a plain solid is 1, a box minus a box is 2. It walks
// with its own stack instead of recursion, so deep input cannot exhaust the call stack. The result
// is exact up to the limit; beyond it the walk stops at the first solid too deep and returns limit
// + 1. Both operands of a boolean must be present, as they are dereferenced unchecked.
std::size_t solid_nesting(const SolidShape& shape, std::size_t limit) {
  std::vector<std::pair<const SolidShape*, std::size_t>> stack{{&shape, 1}};
  std::size_t deepest = 0;
  while (!stack.empty()) {
    const auto [at, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    if (deepest > limit) return deepest;
    if (const auto* b = std::get_if<BooleanResult>(&at->shape)) {
      stack.emplace_back(&*b->operand_a, depth + 1);
      stack.emplace_back(&*b->operand_b, depth + 1);
    }
  }
  return deepest;
}

namespace {

// Writes one solid and returns its number with a representation label. It recurses once per
// boolean level, so the nesting must be bounded beforehand. Position and direction are entity
// numbers already written; both operands of a boolean receive the same ones, and only extrusions
// use the direction.
std::optional<StepSolid> write_solid(StepWriter& w, const SolidShape& shape, std::uint64_t position,
                                     std::uint64_t direction) {
  return std::visit(
      [&](const auto& s) -> std::optional<StepSolid> {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, ExtrudedArea>) {
          // Tests the height after scaling, the value that is written, before any line of this
          // solid goes out.
          if (!positive(s.extrusion.height_feet * w.units.length)) {
            ++w.report.degenerate_shapes;
            return std::nullopt;
          }
          const auto profile = write_step_profile(w, s.extrusion, write_origin_2d(w));
          // The failed profile has already been counted, so this only passes the empty result on.
          if (!profile) return std::nullopt;
          return StepSolid{
              w.write(fmt::format("IFCEXTRUDEDAREASOLID(#{},#{},#{},{})", *profile, position,
                                  direction, len(w, s.extrusion.height_feet))),
              "SweptSolid"};
        } else if constexpr (std::is_same_v<S, RevolvedArea>) {
          if (!finite(s.axis_origin_feet) || !finite(s.angle_radians) || s.angle_radians == 0) {
            ++w.report.non_finite_left_out;
            return std::nullopt;
          }
          const std::uint64_t origin = write_point3(w, s.axis_origin_feet);
          const auto axis_direction = write_direction(w, s.axis_direction);
          if (!axis_direction) {
            ++w.report.degenerate_shapes;
            return std::nullopt;
          }
          const std::uint64_t axis =
              w.write(fmt::format("IFCAXIS1PLACEMENT(#{},#{})", origin, *axis_direction));
          // The section is passed as the override, so the zero dimensions are not used for a
          // rectangle.
          const auto profile =
              write_step_profile(w, Extrusion{0, 0, 0, s.profile}, write_origin_2d(w));
          if (!profile) return std::nullopt;
          // The angle goes through its own unit factor: a quarter turn of 1.570796 radians with a
          // factor of 57.29578 is written as about 90.
          return StepSolid{
              w.write(fmt::format("IFCREVOLVEDAREASOLID(#{},#{},#{},{})", *profile, position, axis,
                                  step_fixed(s.angle_radians * w.units.angle))),
              "SweptSolid"};
        } else if constexpr (std::is_same_v<S, SweptPath>) {
          std::vector<std::uint64_t> points;
          // Non-finite path points are skipped and counted one by one; the path then runs straight
          // between the points that remain, and at least two are needed.
          for (const Point3& p : s.directrix_points_feet) {
            if (!finite(p)) {
              ++w.report.non_finite_left_out;
              continue;
            }
            points.push_back(write_point3(w, p));
          }
          if (points.size() < 2) {
            ++w.report.degenerate_shapes;
            return std::nullopt;
          }
          const std::uint64_t path = w.write(fmt::format("IFCPOLYLINE(({}))", step_refs(points)));
          const auto profile =
              write_step_profile(w, Extrusion{0, 0, 0, s.profile}, write_origin_2d(w));
          if (!profile) return std::nullopt;
          const auto reference = write_direction(w, s.fixed_reference);
          if (!reference) {
            ++w.report.degenerate_shapes;
            return std::nullopt;
          }
          return StepSolid{
              w.write(fmt::format("IFCFIXEDREFERENCESWEPTAREASOLID(#{},#{},#{},$,$,#{})", *profile,
                                  position, path, *reference)),
              "SweptSolid"};
        } else if constexpr (std::is_same_v<S, BooleanResult>) {
          // Both operands are written before either is tested, so each one reports its own
          // problems even if the other fails. When the first operand alone is returned, it keeps
          // its own label instead of "CSG".
          const auto a = write_solid(w, *s.operand_a, position, direction);
          const auto b = write_solid(w, *s.operand_b, position, direction);
          // Without its second operand a union or a difference is still the
          // first one; an intersection is nothing sound.
          if (!a || !b) return s.op == IfcBooleanOp::Intersection ? std::nullopt : a;
          const char* op = s.op == IfcBooleanOp::Union        ? ".UNION."
                           : s.op == IfcBooleanOp::Difference ? ".DIFFERENCE."
                                                              : ".INTERSECTION.";
          return StepSolid{w.write(fmt::format("IFCBOOLEANRESULT({},#{},#{})", op, a->id, b->id)),
                           "CSG"};
        } else {
          // Holds one slot per input vertex, empty for a point left out, so triangle indices still
          // match. If vertex 1 of four is non-finite, triangle (0,2,3) is still written and
          // (0,1,2) is dropped.
          std::vector<std::optional<std::uint64_t>> points;
          points.reserve(s.vertices_feet.size());
          for (const Point3& p : s.vertices_feet) {
            if (!finite(p)) {
              ++w.report.non_finite_left_out;
              points.emplace_back();
              continue;
            }
            points.emplace_back(write_point3(w, p));
          }
          std::vector<std::uint64_t> faces;
          for (const BrepTriangle& t : s.triangles) {
            // A corner past the vertices, or at a point left out, drops
            // its face; so does a face with a repeated corner.
            if (t[0] >= points.size() || t[1] >= points.size() || t[2] >= points.size()) continue;
            // Must follow the range test above, which makes these lookups valid.
            if (!points[t[0]] || !points[t[1]] || !points[t[2]]) continue;
            if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
            const std::uint64_t loop = w.write(fmt::format(
                "IFCPOLYLOOP((#{},#{},#{}))", *points[t[0]], *points[t[1]], *points[t[2]]));
            const std::uint64_t bound = w.write(fmt::format("IFCFACEBOUND(#{},.T.)", loop));
            faces.push_back(w.write(fmt::format("IFCFACE((#{}))", bound)));
          }
          // A mesh that lost some faces is still written; only one with none left is refused.
          if (faces.empty()) {
            ++w.report.degenerate_shapes;
            return std::nullopt;
          }
          const std::uint64_t shell =
              w.write(fmt::format("IFCCLOSEDSHELL(({}))", step_refs(faces)));
          return StepSolid{w.write(fmt::format("IFCFACETEDBREP(#{})", shell)), "Brep"};
        }
      },
      shape.shape);
}

}  // namespace

// Entry point that keeps the recursion in write_solid bounded. Nesting of exactly kMaxSolidNesting
// is accepted; one level more is counted as refused and writes no line at all. Passing the same
// constant as the limit lets the measuring stop as soon as the answer is known.
std::optional<StepSolid> write_step_solid(StepWriter& w, const SolidShape& shape,
                                          std::uint64_t position, std::uint64_t direction) {
  if (solid_nesting(shape, kMaxSolidNesting) > kMaxSolidNesting) {
    ++w.report.deep_solids_refused;
    return std::nullopt;
  }
  return write_solid(w, shape, position, direction);
}

}  // namespace quelmar
