/*
 * Settles where a placed point lands, in stages that can each end the search. The orthogonal lock
 * answers first, then the master switch; after that nearby segments and grid lines are gathered
 * into one candidate list. The first pass over it offers end points, midpoints and perpendicular
 * feet to one shared best hit. The crossing pass runs when that found nothing, and the
 * nearest-point pass when neither did, so the order of the passes is part of the precedence.
 */
#include "src/plan_view/plan_snap.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "src/plan_view/plan_hit_grid.hpp"

namespace dorvek {
namespace {

using P = std::array<double, 2>;

double dist(const P& a, const P& b) { return plan_length(a[0] - b[0], a[1] - b[1]); }
double cross(const P& a, const P& b) { return a[0] * b[1] - a[1] * b[0]; }

struct Best {
  P point{};
  double distance = 0;
  PlanSnapKind kind = PlanSnapKind::None;
  int cls = -1;  // 0 end points, 1 midpoints and perpendicular feet
  bool found() const { return kind != PlanSnapKind::None; }
};

}  // namespace

SnapResult plan_object_snap(const PlanViewState& state, P p, std::optional<P> previous,
                            bool orthogonal_lock, const ElementIdSet& excluded) {
  if (orthogonal_lock && previous) {
    const P& q = *previous;
    // The axis with the larger move keeps the pointer's coordinate, the other takes the previous
    // point's; equal moves lock horizontally.
    const P locked =
        std::fabs(p[0] - q[0]) >= std::fabs(p[1] - q[1]) ? P{p[0], q[1]} : P{q[0], p[1]};
    return {locked, PlanSnapKind::Orthogonal};
  }
  if (!state.snap_on(PlanSnapFlag::On)) return {p, PlanSnapKind::None};
  const double t = 10.0 / clamp_plan_scale(state.scale);

  std::vector<std::array<P, 2>> candidates;
  if (state.hit_grid) {
    for (const std::uint32_t i : state.hit_grid->candidates_near(p[0], p[1], t)) {
      // Tested against accepted segments, so excluded ones use up no places; the grid lines added
      // below come on top of the cap.
      if (candidates.size() >= kMaxSnapCandidates) break;
      if (i >= state.segments.size()) continue;
      const PlanSegment& s = state.segments[i];
      if (!excluded.empty() && excluded.contains(s.element)) continue;
      candidates.push_back({s.a, s.b});
    }
  }
  if (state.snap_on(PlanSnapFlag::GridLines))
    for (const auto& g : state.grid_segments) candidates.push_back(g);
  if (candidates.empty()) return {p, PlanSnapKind::None};

  Best best;
  const auto offer_class1 = [&](const P& q, PlanSnapKind kind) {
    const double d = dist(q, p);
    // Negated so that a NaN distance is refused as well.
    if (!(d <= t)) return;
    if (!best.found() || (best.cls == 1 && d < best.distance)) best = {q, d, kind, 1};
  };
  for (const auto& [a, b] : candidates) {
    if (state.snap_on(PlanSnapFlag::Endpoint))
      for (const P& e : {a, b}) {
        const double d = dist(e, p);
        // An end point replaces a class 1 hit whatever the distances, and offer_class1 never
        // replaces an end point, so the order of the candidates cannot change which class wins.
        if (d <= t && (!best.found() || best.cls != 0 || d < best.distance))
          best = {e, d, PlanSnapKind::Endpoint, 0};
      }
    if (state.snap_on(PlanSnapFlag::Midpoint))
      offer_class1({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}, PlanSnapKind::Midpoint);
    if (state.snap_on(PlanSnapFlag::Perpendicular) && previous) {
      const P v{b[0] - a[0], b[1] - a[1]};
      const double len2 = v[0] * v[0] + v[1] * v[1];
      if (len2 < 1e-12) {
        offer_class1(a, PlanSnapKind::Perpendicular);
      } else {
        const double s = (((*previous)[0] - a[0]) * v[0] + ((*previous)[1] - a[1]) * v[1]) / len2;
        // A foot beyond either end is refused, not pulled back to that end.
        if (s >= 0 && s <= 1)
          offer_class1({a[0] + s * v[0], a[1] + s * v[1]}, PlanSnapKind::Perpendicular);
      }
    }
  }
  if (!best.found() && state.snap_on(PlanSnapFlag::Intersection)) {
    // A crossing within t of p lies on both segments, so only segments
    // passing within t of p can make one: the others are left out of the
    // quadratic pass (same result, far fewer pairs).
    std::vector<const std::array<P, 2>*> near;
    for (const auto& c : candidates)
      if (point_segment_distance(p[0], p[1], {c[0], c[1], 0, 0}) <= t) near.push_back(&c);
    for (std::size_t i = 0; i < near.size(); ++i)
      for (std::size_t j = i + 1; j < near.size(); ++j) {
        const auto& [ai, bi] = *near[i];
        const auto& [aj, bj] = *near[j];
        const P v{bi[0] - ai[0], bi[1] - ai[1]}, w{bj[0] - aj[0], bj[1] - aj[1]};
        const double d = cross(v, w);
        // Parallel and zero-length segments give a cross product near 0 and have no single
        // crossing; the negation drops NaN too.
        if (!(std::fabs(d) >= 1e-9)) continue;
        const P ij{aj[0] - ai[0], aj[1] - ai[1]};
        // Solves ai + s·v = aj + u·w. For (0, 0)–(100, 0) and (30, -20)–(30, 80), d is 10000, s is
        // 0.3 and u is 0.2, so they cross at (30, 0).
        const double s = cross(ij, w) / d, u = cross(ij, v) / d;
        if (!(s >= 0 && s <= 1 && u >= 0 && u <= 1)) continue;
        const P x{ai[0] + s * v[0], ai[1] + s * v[1]};
        const double dx = dist(x, p);
        if (dx <= t && (!best.found() || dx < best.distance))
          best = {x, dx, PlanSnapKind::Intersection, 2};
      }
  }
  if (!best.found() && state.snap_on(PlanSnapFlag::Nearest)) {
    for (const auto& [a, b] : candidates) {
      const P v{b[0] - a[0], b[1] - a[1]};
      const double len2 = v[0] * v[0] + v[1] * v[1];
      double s = len2 > 0 ? ((p[0] - a[0]) * v[0] + (p[1] - a[1]) * v[1]) / len2 : 0.0;
      // std::clamp hands a NaN back unchanged, so it is replaced first.
      s = std::clamp(std::isnan(s) ? 0.0 : s, 0.0, 1.0);
      const P q{a[0] + s * v[0], a[1] + s * v[1]};
      const double d = dist(q, p);
      if (d <= 0.6 * t && (!best.found() || d < best.distance))
        best = {q, d, PlanSnapKind::Nearest, 3};
    }
  }
  if (!best.found()) return {p, PlanSnapKind::None};
  return {best.point, best.kind};
}

}  // namespace dorvek
