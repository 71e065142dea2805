/*
 * Turns plan clicks into straight, rectangular or arc walls, and finds the point on existing wall
 * axes that the pointer should snap to. The first click only stores a start point; later clicks go
 * to the handler of the chosen construction, which reads that start, builds the wall and resets
 * the tool. Straight and rectangular walls are created natively when a sample wall id is available
 * and as plain geometry otherwise, while arcs take only their thickness from the sample. Points
 * and distances are plan millimetres, whereas wall axes, thicknesses and elevations in the model
 * are feet.
 */
#include "src/app/plan_tools/wall_tool.hpp"

#include <cmath>
#include <vector>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using quelmar::kMillimetresPerFoot;
// Thickness used when no sample wall with an axis supplies one.
constexpr double kGeometryWallMm = 200.0;
constexpr double kWallSnapBandFeet = 3.937;  // 1.2 m above the level

double distance(std::array<double, 2> a, std::array<double, 2> b) {
  return std::hypot(b[0] - a[0], b[1] - a[1]);
}

std::optional<std::int64_t> plan_level_id(const Model& model, std::uint64_t level_index) {
  if (level_index >= model.levels.size()) return std::nullopt;
  return model.levels[level_index].id;
}

std::expected<std::vector<ElementId>, std::string> create_native_walls(
    const WallClickContext& c, std::int64_t sample, const std::vector<PlanPoint>& points) {
  const auto level = plan_level_id(c.model, c.level_index);
  if (!level) return std::unexpected(std::string(tr("Выберите план этажа.")));
  // The 0 passed below for a missing top level is only a filler; this flag tells the call whether
  // a top level was chosen.
  const bool to_top = c.options.wall_top_level.has_value();
  return c.model.create_wall_from_template(sample, *level, points, c.options.height_mm, to_top,
                                           c.options.wall_top_level.value_or(0));
}

void straight_click(WallClickContext& c, std::array<double, 2> start, std::array<double, 2> end) {
  // Returning before the tool is reset keeps the start point, so the user can click again farther
  // away. The failed creations below do the same.
  if (distance(start, end) < kMinWallLengthMm) {
    c.status = tr("Укажите точку не ближе 20 мм к началу стены.");
    return;
  }
  if (const auto sample = wall_sample(c.model, c.options)) {
    const auto made = create_native_walls(c, *sample, {start, end});
    if (!made) {
      c.status = made.error();
      return;
    }
    c.status = tr("Стена добавлена: она будет записана в .rvt при сохранении.");
  } else {
    const std::array<PlanPoint, 2> points{start, end};
    const auto made =
        c.model.add_polyline_wall(c.level_index, points, c.options.height_mm, kGeometryWallMm);
    if (!made) {
      c.status = made.error();
      return;
    }
    c.selection = {*made};
    c.status = tr("Стена создана как геометрия DirectShape.");
  }
  // The reset has to come before the chain is set up, since it would wipe the new start. With
  // chaining, a wall from (0, 0) to (0, 3000) leaves (0, 3000) as the next start and an angle of
  // pi/2 radians.
  c.tool = Tool::initial(commands::ToolKind::Wall);
  if (c.options.wall_chain) {
    c.state.previous_wall_angle = std::atan2(end[1] - start[1], end[0] - start[0]);
    c.tool.points = {end};
    c.tool.started = true;
  } else {
    c.state.previous_wall_angle.reset();
  }
}

void rectangle_click(WallClickContext& c, std::array<double, 2> p0, std::array<double, 2> p1) {
  // Resetting first means that a refusal also drops the first corner, unlike the straight wall, so
  // the next click begins a new rectangle.
  c.tool = Tool::initial(commands::ToolKind::Wall);
  if (std::abs(p1[0] - p0[0]) < kMinWallRectangleMm ||
      std::abs(p1[1] - p0[1]) < kMinWallRectangleMm) {
    c.status = tr("Слишком малый прямоугольник стен (< 100 мм).");
    return;
  }
  // The first corner is repeated at the end, so that consecutive pairs give all four sides and the
  // loop below can read k + 1 up to index 4.
  const std::vector<PlanPoint> outline{
      {p0[0], p0[1]}, {p1[0], p0[1]}, {p1[0], p1[1]}, {p0[0], p1[1]}, {p0[0], p0[1]}};
  if (const auto sample = wall_sample(c.model, c.options)) {
    const auto made = create_native_walls(c, *sample, outline);
    if (!made) {
      c.status = made.error();
      return;
    }
    c.selection = std::set<std::int64_t>(made->begin(), made->end());
  } else {
    std::vector<ElementId> ids;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::array<PlanPoint, 2> side{outline[k], outline[k + 1]};
      const auto made =
          c.model.add_polyline_wall(c.level_index, side, c.options.height_mm, kGeometryWallMm);
      if (!made) {
        // Nothing of a half-built outline stays behind.
        for (std::size_t undo = 0; undo < ids.size(); ++undo) c.model.undo();
        c.model.history->clear_redo();
        c.status = made.error();
        return;
      }
      ids.push_back(*made);
    }
    // Four additions are joined so that the rectangle is undone as a whole.
    c.model.coalesce_addition_steps(ids, std::nullopt);
    c.selection = std::set<std::int64_t>(ids.begin(), ids.end());
  }
  c.status = tr("Замкнутый контур из 4 стен добавлен в модель.");
}

void arc_click(WallClickContext& c, std::array<double, 2> start, std::array<double, 2> p) {
  // The second click gives the far end of the arc and is kept in the state, not in the tool's
  // points, so the front point is still the start when the third click arrives.
  if (!c.state.arc_end) {
    if (distance(start, p) <= 1e-6) {
      c.status = tr("Для дуги нужны три разные точки вне одной прямой.");
      return;
    }
    c.state.arc_end = p;
    c.status = tr("Укажите третью точку (выпуклость дуги стены).");
    return;
  }
  // The bulge, clicked last, is passed between the two ends. If the arc is refused, both ends are
  // kept and another bulge can be clicked.
  const auto made =
      c.model.add_arc_wall(c.level_index, start, p, *c.state.arc_end, c.options.height_mm,
                           wall_tool_thickness_mm(c.model, c.options));
  if (!made) {
    c.status = made.error();
    return;
  }
  c.selection = {*made};
  c.status = tr("Построена одна дуговая стена с круговой осью.");
  c.state.arc_end.reset();
  c.tool = Tool::initial(commands::ToolKind::Wall);
}

}  // namespace

// An explicitly chosen type wins over the model's template. An empty result is what sends straight
// and rectangular walls to plain geometry.
std::optional<std::int64_t> wall_sample(const Model& model, const commands::ToolOptions& options) {
  if (options.wall_type) return *options.wall_type;
  return model.wall_template;
}

double wall_tool_thickness_mm(const Model& model, const commands::ToolOptions& options) {
  // A sample that is not in the model or has no axis falls through to the default. A thickness of
  // 0.5 ft gives 152.4 mm.
  if (const auto sample = wall_sample(model, options))
    if (const Element* wall = model.element(*sample); wall && wall->wall_line)
      return wall->wall_line->thickness * kMillimetresPerFoot;
  return kGeometryWallMm;
}

void wall_tool_click(WallClickContext c, std::array<double, 2> point) {
  if (c.tool.points.empty()) {
    // An arc end left from an unfinished arc would otherwise make the next second click count as
    // the bulge.
    c.state.arc_end.reset();
    c.tool.points = {point};
    c.tool.started = true;
    return;
  }
  const std::array<double, 2> start = c.tool.points.front();
  switch (c.options.wall_construction) {
    case 1: rectangle_click(c, start, point); break;
    case 2: arc_click(c, start, point); break;
    default: straight_click(c, start, point); break;
  }
}

SnapResult snap_to_wall_axes(const Model& model, const PlanViewState& view,
                             std::array<double, 2> pointer,
                             std::optional<std::array<double, 2>> first,
                             const ElementIdSet& excluded) {
  // Dividing by the view scale keeps the reach constant on screen: at a scale of 0.1 it is 80 mm
  // on the plan.
  const double r8 = 8.0 / view.scale;
  const double elevation =
      view.level_index < model.levels.size() ? model.levels[view.level_index].elevation : 0.0;
  struct Candidate {
    std::array<double, 2> point;
    PlanSnapKind kind;
    int priority;
    double distance;
  };
  std::optional<Candidate> best;
  const auto offer = [&](std::array<double, 2> p, PlanSnapKind kind, int priority) {
    const double d = distance(p, pointer);
    // A lower number wins at any distance, so an endpoint 60 mm away beats a midpoint 5 mm away.
    // Distance decides only between equal kinds, and a full tie keeps the earlier wall's point.
    if (!best || priority < best->priority || (priority == best->priority && d < best->distance))
      best = Candidate{p, kind, priority, d};
  };
  for (const auto& [id, element] : model.elements) {
    if (!element.wall_line || excluded.contains(id)) continue;
    // Skips walls that start above the band or end below the level; heights are compared in feet.
    if (element.lo[2] > elevation + kWallSnapBandFeet || element.hi[2] < elevation) continue;
    const WallLine& line = *element.wall_line;
    const std::array<double, 2> a{line.start[0] * kMillimetresPerFoot,
                                  line.start[1] * kMillimetresPerFoot};
    const std::array<double, 2> b{line.end[0] * kMillimetresPerFoot,
                                  line.end[1] * kMillimetresPerFoot};
    const double w = line.thickness * kMillimetresPerFoot;
    if (view.snap_on(PlanSnapFlag::Endpoint)) {
      const std::array<double, 2> end = distance(a, pointer) <= distance(b, pointer) ? a : b;
      if (distance(end, pointer) <= r8) {
        offer(end, PlanSnapKind::Endpoint, 0);
        // Each wall offers at most one point, its strongest kind, so the checks below run from
        // strong to weak.
        continue;
      }
    }
    const std::array<double, 2> ab{b[0] - a[0], b[1] - a[1]};
    const double len2 = ab[0] * ab[0] + ab[1] * ab[1];
    // Clamping keeps the foot on the segment, and an axis of zero length uses its start instead of
    // dividing by zero.
    const double t =
        len2 > 0 ? std::clamp(((pointer[0] - a[0]) * ab[0] + (pointer[1] - a[1]) * ab[1]) / len2,
                              0.0, 1.0)
                 : 0.0;
    const std::array<double, 2> foot{a[0] + t * ab[0], a[1] + t * ab[1]};
    // The pointer may be anywhere over the wall's body, not just near its axis. For a 200 mm wall
    // at scale 0.1 the reach is max(100 + 20, 80) = 120 mm.
    if (distance(foot, pointer) > std::max(w / 2 + 2.0 / view.scale, r8)) continue;
    if (view.snap_on(PlanSnapFlag::Perpendicular) && first && len2 >= 1e-12) {
      // Here the first point is projected, without clamping, so g outside 0 to 1 means that the
      // perpendicular misses the wall. With an axis from (0, 0) to (1000, 0) and a first point
      // (300, 500), g is 0.3 and the snap point is (300, 0).
      const double g = (((*first)[0] - a[0]) * ab[0] + ((*first)[1] - a[1]) * ab[1]) / len2;
      const std::array<double, 2> gp{a[0] + g * ab[0], a[1] + g * ab[1]};
      if (g > 0 && g < 1 && std::abs(t - g) * std::sqrt(len2) <= r8 &&
          distance(gp, *first) >= 20.0) {
        offer(gp, PlanSnapKind::Perpendicular, 1);
        continue;
      }
    }
    const std::array<double, 2> mid{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
    // Measured from the foot, not the pointer, so being off the axis inside a thick wall does not
    // prevent the snap.
    if (view.snap_on(PlanSnapFlag::Midpoint) && distance(foot, mid) <= r8) {
      offer(mid, PlanSnapKind::Midpoint, 2);
      continue;
    }
    if (view.snap_on(PlanSnapFlag::Nearest)) offer(foot, PlanSnapKind::Nearest, 3);
  }
  if (!best) return {pointer, PlanSnapKind::None};
  return {best->point, best->kind};
}

}  // namespace dorvek
