/*
 * Finds the wall face or grid axis nearest to a plan point. snap_plan_point asks
 * snap_to_wall_faces and snap_to_grid_lines about the same point and picks between their answers,
 * with a fallback point when neither serves. Both searches track the best and second-best distance
 * and decline when the two are too close to tell apart. Nothing is stored between calls.
 */
#include "src/model/plan_point_snap.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

double distance(PlanPoint a, PlanPoint b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

}  // namespace

Witness Model::snap_to_wall_faces(std::size_t level_index, PlanPoint p, double tolerance,
                                  const std::set<ElementId>& excluded) const {
  const Model& model = *this;
  if (level_index >= model.levels.size() || model.elements.empty()) return PointWitness{p};
  const ElementId level_id = model.levels[level_index].id;
  double best = std::numeric_limits<double>::infinity();
  double second = best;
  std::optional<WallSideWitness> answer;
  for (const auto& [id, e] : model.elements) {
    if (!e.wall_line || excluded.contains(id)) continue;
    const WallLine& line = *e.wall_line;
    const PlanPoint s{line.start[0] * kMillimetresPerFoot, line.start[1] * kMillimetresPerFoot};
    const PlanPoint end{line.end[0] * kMillimetresPerFoot, line.end[1] * kMillimetresPerFoot};
    const PlanPoint v{end[0] - s[0], end[1] - s[1]};
    const double len = std::hypot(v[0], v[1]);
    if (!std::isfinite(len) || len < 1e-6) continue;
    if (!std::isfinite(line.thickness) || !(line.thickness > 0)) continue;
    const Level* level = model.level_of_element(e);
    if (!level || level->id != level_id) continue;
    const PlanPoint u{v[0] / len, v[1] / len};
    // Place along the wall as a fraction, clamped so that a point past an end snaps to the end of
    // the face.
    const double t = std::clamp(((p[0] - s[0]) * u[0] + (p[1] - s[1]) * u[1]) / len, 0.0, 1.0);
    const PlanPoint foot{s[0] + t * len * u[0], s[1] + t * len * u[1]};
    const double h = line.thickness * kMillimetresPerFoot / 2;
    // For a wall along +x, u is (1, 0): at 200 mm thickness h is 100, so right lies at y = -100
    // (side -1) and left at y = +100 (side +1). Swapping start and end swaps the sides.
    const PlanPoint right{foot[0] + h * u[1], foot[1] - h * u[0]};
    const PlanPoint left{foot[0] - h * u[1], foot[1] + h * u[0]};
    const auto consider = [&](const PlanPoint& face, std::int8_t side) {
      const double d = distance(face, p);
      if (d < best) {
        second = best;
        best = d;
        answer = WallSideWitness{id, side, t, face};
      } else {
        second = std::min(second, d);
      }
    };
    const double d_right = distance(right, p);
    if (d_right <= tolerance) {
      consider(right, -1);
      if (distance(left, p) <= tolerance) consider(left, +1);
    } else if (distance(left, p) <= tolerance) {
      consider(left, +1);
    }
  }
  // With a single face in reach, second stays infinite and the face is returned. Two faces equally
  // near, as at a corner, give the bare point, since the choice would be arbitrary.
  if (!answer || second - best < 0.001) return PointWitness{p};
  return *answer;
}

std::expected<GridSnap, std::string> Model::snap_to_grid_lines(std::span<const GridLine> grids,
                                                               std::size_t level_index, PlanPoint p,
                                                               double tolerance) {
  std::optional<GridSnap> nearest;
  double best = std::numeric_limits<double>::infinity();
  double runner_up = best;
  for (std::size_t i = 0; i < grids.size(); ++i) {
    const GridLine& g = grids[i];
    if (g.level != level_index) continue;
    const PlanPoint v{g.b[0] - g.a[0], g.b[1] - g.a[1]};
    const double len = std::hypot(v[0], v[1]);
    if (!std::isfinite(len) || !(len > 0.000001)) continue;
    const PlanPoint u{v[0] / len, v[1] / len};
    const double along = std::clamp((p[0] - g.a[0]) * u[0] + (p[1] - g.a[1]) * u[1], 0.0, len);
    const PlanPoint foot{g.a[0] + along * u[0], g.a[1] + along * u[1]};
    const double d = distance(p, foot);
    // The first axis is taken whatever its distance; the tolerance is tested after the loop. The
    // stored index i refers to the full list, other levels included.
    if (!nearest || d < best) {
      if (nearest) runner_up = std::min(runner_up, best);
      best = d;
      nearest = GridSnap{i, foot};
    } else {
      runner_up = std::min(runner_up, d);
    }
  }
  // The comparison is negated so that a NaN distance is refused too.
  if (!nearest || !(best <= tolerance))
    return std::unexpected(std::string(tr(
        "Укажите прямую ось. Для измерения между произвольными точками используйте «Измерить».")));
  // A second axis beyond the tolerance does not count as a crossing, however close the two
  // distances are.
  if (runner_up <= tolerance && runner_up - best < 1.0)
    return std::unexpected(std::string(tr("Укажите ось вдали от пересечения.")));
  return *nearest;
}

PlanSnapResult Model::snap_plan_point(std::size_t level_index, PlanPoint p, PlanPoint fallback,
                                      double tolerance, const std::set<ElementId>& excluded) const {
  const Witness g = snap_to_wall_faces(level_index, p, tolerance, excluded);
  const auto grid = snap_to_grid_lines(grids, level_index, p, tolerance);
  const auto* face = std::get_if<WallSideWitness>(&g);
  // A refusal from the grid search is dropped here: near a crossing the result is a face or the
  // fallback.
  if (grid && (!face || distance(p, grid->foot) <= distance(p, face->original) + 1e-6))
    return {PointWitness{grid->foot}, true};
  // Tested before the face near p, so a fallback that lies on a face within 0.01 mm keeps that
  // face. When the faces near p are ambiguous, g holds a bare point, face is null and the fallback
  // is used, not p.
  const Witness f = snap_to_wall_faces(level_index, fallback, 0.01, excluded);
  if (std::holds_alternative<WallSideWitness>(f)) return {f, false};
  if (face) return {g, false};
  return {PointWitness{fallback}, false};
}

}  // namespace dorvek
