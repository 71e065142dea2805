/*
 * Looks up a grid by name at an elevation and computes the points, direction and value of a
 * dimension between two grids. The two functions share no state and do not call each other. The
 * computation refuses bad input step by step, then derives everything from grid A's unit
 * direction: B's sideways offset gives the value and the side, and projections give the witnesses
 * and the line's origin.
 */
#include "quelmar/native_dimensions/grid_dimension_geometry.hpp"

#include <cmath>

#include <fmt/format.h>

#include "quelmar/base/text_case.hpp"

namespace quelmar {
namespace {

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

using Plan = std::array<double, 2>;

Plan minus(const Plan& a, const Plan& b) { return {a[0] - b[0], a[1] - b[1]}; }
double dot(const Plan& a, const Plan& b) { return a[0] * b[0] + a[1] * b[1]; }

// The point of the line through `origin` along unit `u` nearest to `p`.
Plan project(const Plan& p, const Plan& origin, const Plan& u) {
  // `t` is a distance only because `u` has unit length. It is not clamped, so the result may lie
  // beyond the grid's ends.
  const double t = dot(minus(p, origin), u);
  return {origin[0] + t * u[0], origin[1] + t * u[1]};
}

// None for a grid shorter than 1e-6 ft, which would make the division meaningless, or one whose
// length is NaN or overflows.
std::optional<Plan> unit_along(const GridLine& grid) {
  const Plan d = minus(grid.end, grid.start);
  const double length = std::hypot(d[0], d[1]);
  if (!std::isfinite(length) || length < 1e-6) return std::nullopt;
  return Plan{d[0] / length, d[1] / length};
}

}  // namespace

RvtResult<GridEntry> resolve_dimension_grid(std::span<const GridEntry> grids, std::string_view name,
                                            double elevation_feet) {
  const std::string wanted = lower_case_utf8(name);
  const GridEntry* found = nullptr;
  std::size_t matches = 0;
  for (const GridEntry& grid : grids) {
    if (lower_case_utf8(grid.line.name) != wanted) continue;
    if (!(grid.line.bottom - 1e-6 <= elevation_feet && elevation_feet <= grid.line.top + 1e-6))
      continue;
    found = &grid;
    ++matches;
  }
  // Grids of the same name clash only if both reach this elevation.
  if (matches != 1)
    return fail(
        refusal(fmt::format("grid {} has no unique, visible native datum face on the plan", name)));
  return *found;
}

RvtResult<GridDimensionGeometry> compute_grid_dimension_geometry(const NewGridDimension& request,
                                                                 const GridLine& a,
                                                                 const GridLine& b) {
  const double z = request.elevation_feet;
  const auto& [w1, w2] = request.witnesses;
  const Plan& p = request.placement;
  // Has to come first: comparisons with NaN are false, so a NaN witness would slip through the
  // distance check below.
  for (const double v : {z, w1[0], w1[1], w2[0], w2[1], p[0], p[1]})
    if (!std::isfinite(v))
      return fail(refusal("dimension requires finite witness points and placement"));
  const auto ua = unit_along(a);
  const auto ub = unit_along(b);
  if (!ua || !ub) return fail(refusal("expected a nonzero straight grid"));
  // For unit vectors this is the sine of the angle between them, so grids drawn in opposite
  // directions also pass.
  if (std::abs((*ua)[0] * (*ub)[1] - (*ua)[1] * (*ub)[0]) > 1e-8)
    return fail(refusal("dimension requires two parallel grid faces"));
  const Plan& u = *ua;
  // B's signed offset from A's line, positive when B lies to the left of `u`. The sign picks the
  // normal that points towards B.
  const double s = (b.start[1] - a.start[1]) * u[0] - (b.start[0] - a.start[0]) * u[1];
  const double value = std::abs(s);
  if (!(value >= 1e-6)) return fail(refusal("dimension requires two distinct grid faces"));
  const Plan n = s >= 0 ? Plan{-u[1], u[0]} : Plan{u[1], -u[0]};
  // Both witnesses slide along grid A's direction: with the grids parallel
  // within 1e-8, the two directions differ by less than the tolerance.
  const Plan wa = project(w1, a.start, u);
  const Plan wb = project(w2, b.start, u);
  if (std::hypot(wa[0] - w1[0], wa[1] - w1[1]) > 1e-4 ||
      std::hypot(wb[0] - w2[0], wb[1] - w2[1]) > 1e-4)
    return fail(refusal("a captured witness no longer lies on its native grid"));
  // Only the placement's position along A matters: (13, 30) beside a grid on x = 0 gives (0, 30).
  const Plan origin = project(p, a.start, u);
  const auto at = [z](const Plan& q) { return DimensionPoint{q[0], q[1], z}; };
  GridDimensionGeometry g;
  g.grid_a_start = at(a.start);
  g.grid_a_end = at(a.end);
  g.grid_b_start = at(b.start);
  g.grid_b_end = at(b.end);
  g.witness_a = at(wa);
  g.witness_b = at(wb);
  g.line_origin = at(origin);
  g.direction = {n[0], n[1], 0};
  g.segment_origin = at({origin[0] + n[0] * (value / 2), origin[1] + n[1] * (value / 2)});
  g.value = value;
  return g;
}

}  // namespace quelmar
