/*
 * Turns two picks near parallel grid axes and a placement point into a dimension, in millimetres.
 * One const builder does the checking and the geometry; the preview and the adding operation both
 * go through it, so they accept and refuse the same picks. The preview only derives a figure from
 * the result, while adding also checks the owner view, assigns an element id and appends to
 * `native_dims`. Refusals come back as translated texts, before the model is changed.
 */
#include "src/model/grid_dimensions.hpp"

#include <algorithm>
#include <cmath>

#include "src/i18n/tr.hpp"
#include "src/model/face_dimension_measure.hpp"
#include "src/model/grid_label.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

std::unexpected<std::string> refuse(std::string_view key) {
  return std::unexpected(std::string(tr(key)));
}

bool finite(PlanPoint p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

std::optional<PlanPoint> unit_direction(const GridLine& g) {
  const PlanPoint v{g.b[0] - g.a[0], g.b[1] - g.a[1]};
  const double len = std::hypot(v[0], v[1]);
  // A line too short to have a direction gives none, which also keeps the divisions below away
  // from zero.
  if (!std::isfinite(len) || !(len > 0.000001)) return std::nullopt;
  return PlanPoint{v[0] / len, v[1] / len};
}

}  // namespace

std::expected<PendingGridDimension, std::string> Model::build_grid_dimension(
    std::size_t level_index, PlanPoint first, PlanPoint second, PlanPoint placement,
    double tolerance, bool axis_parallel_only) const {
  if (rvt_version != 2023u && rvt_version != 2026u)
    return refuse("Запись размеров по осям поддерживается для RVT Revit 2023 и 2026.");
  if (!finite(first) || !finite(second) || !finite(placement) || std::isnan(tolerance) ||
      std::isinf(tolerance) || tolerance < 0)
    return refuse("Некорректные координаты размера.");
  if (level_index >= levels.size()) return refuse("Не найден уровень плана.");
  const auto a = snap_to_grid_lines(grids, level_index, first, tolerance);
  if (!a) return std::unexpected(a.error());
  const auto b = snap_to_grid_lines(grids, level_index, second, tolerance);
  if (!b) return std::unexpected(b.error());
  const GridLine& axis_a = grids[a->grid];
  const GridLine& axis_b = grids[b->grid];
  // Both picks may snap to one axis, or to two lines whose labels differ only in ASCII case;
  // either way there is nothing to measure between.
  if (same_grid_label(axis_a.label, axis_b.label)) return refuse("Укажите две разные оси.");
  const auto da = unit_direction(axis_a);
  if (!da) return refuse("Не удалось определить направление первой оси.");
  const auto db = unit_direction(axis_b);
  if (!db) return refuse("Не удалось определить направление второй оси.");
  // The cross product of two unit vectors is the sine of the angle between them. Its sign is
  // dropped, so axes drawn in opposite directions still count as parallel.
  if (std::abs((*da)[0] * (*db)[1] - (*da)[1] * (*db)[0]) > 1e-8)
    return refuse("Для размера нужны параллельные оси.");
  // An axis along x or y has one direction component near zero; if even the smaller one exceeds
  // the tolerance, the axis is slanted.
  if (axis_parallel_only && std::min(std::abs((*da)[0]), std::abs((*da)[1])) > 1e-8)
    return refuse("Для наклонных осей используйте «Параллельный размер».");
  const PlanPoint fa = a->foot, fb = b->foot;
  // Only the part of the offset across the first axis counts, so the feet need not face each
  // other. With direction (1, 0) and feet (0, 0) and (500, 3000), this gives |500·0 − 3000·1| =
  // 3000 mm.
  const double d = std::abs((fb[0] - fa[0]) * (*da)[1] - (fb[1] - fa[1]) * (*da)[0]);
  if (d < 0.001) return refuse("Оси совпадают.");

  const Level& level = levels[level_index];
  PendingGridDimension pending;
  pending.first_axis = axis_a.label;
  pending.second_axis = axis_b.label;
  pending.points_ft = {PlanPoint{first[0] / 304.8, first[1] / 304.8},
                       PlanPoint{second[0] / 304.8, second[1] / 304.8},
                       PlanPoint{placement[0] / 304.8, placement[1] / 304.8}};
  NativePlanDimension& dim = pending.dimension;
  // The witnesses keep the points as picked, not their feet on the axes.
  dim.witnesses = {first, second};
  dim.level_id = level.id;
  dim.level_elevation = level.elevation;
  dim.level_index = level_index;
  // The placement is moved square onto the first axis, keeping only its position along it. With
  // foot (0, 0), direction (1, 0) and placement (1200, 700), it becomes (1200, 0), and the normal
  // (0, 1) makes x = 1200 the dimension line.
  const double along = (placement[0] - fa[0]) * (*da)[0] + (placement[1] - fa[1]) * (*da)[1];
  dim.placement = {fa[0] + (*da)[0] * along, fa[1] + (*da)[1] * along};
  dim.normal = {-(*da)[1], (*da)[0]};
  dim.axis_distance_mm = d;
  return pending;
}

std::expected<std::optional<LinearDimensionFigure>, std::string> Model::preview_grid_dimension(
    std::size_t level_index, PlanPoint first, PlanPoint second, PlanPoint placement,
    double tolerance, bool axis_parallel_only) const {
  const auto pending =
      build_grid_dimension(level_index, first, second, placement, tolerance, axis_parallel_only);
  if (!pending) return std::unexpected(pending.error());
  const NativePlanDimension& dim = pending->dimension;
  // The picked points projected onto the dimension line (through the
  // placement foot, along the axes' normal).
  const auto on_line = [&](PlanPoint p) {
    // Signed distance along the unit normal from the placement foot. On the line x = 1200, a pick
    // at (500, 3000) has t = 3000 and lands on (1200, 3000).
    const double t = (p[0] - dim.placement[0]) * dim.normal[0] +
                     (p[1] - dim.placement[1]) * dim.normal[1];
    return PlanPoint{dim.placement[0] + dim.normal[0] * t, dim.placement[1] + dim.normal[1] * t};
  };
  return build_linear_dimension_figure(first, second, on_line(first), on_line(second), unit);
}

std::expected<double, std::string> Model::add_grid_dimension(
    std::size_t level_index, std::uint8_t owner_view_kind, ElementId owner_view, PlanPoint first,
    PlanPoint second, PlanPoint placement, double tolerance, bool axis_parallel_only) {
  if (owner_view_kind == kGridDimensionOnNativePlan) {
    // The bounds test must come first, since the search reads `levels[level_index]`. For other
    // view kinds the builder makes the same test.
    const bool on_level =
        level_index < levels.size() &&
        std::any_of(dimension_plans.begin(), dimension_plans.end(), [&](const auto& plan) {
          return plan.id == owner_view && plan.level_id == levels[level_index].id;
        });
    if (!on_level) return refuse("Выберите нативный план этажа на текущем уровне.");
  }
  auto pending =
      build_grid_dimension(level_index, first, second, placement, tolerance, axis_parallel_only);
  if (!pending) return std::unexpected(pending.error());
  NativePlanDimension dim = std::move(pending->dimension);
  // Ids for new elements count downwards. One is taken only after the build has succeeded, so a
  // refused dimension uses up no id.
  dim.element = next_custom;
  --next_custom;
  dim.owner_view = owner_view;
  // Read before `dim` is moved into the list.
  const double distance = dim.axis_distance_mm;
  native_dims.push_back(std::move(dim));
  return distance;
}

}  // namespace dorvek
