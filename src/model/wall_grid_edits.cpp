#include "src/model/wall_grid_edits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "quelmar/base/check.hpp"
#include "quelmar/base/units.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/native_grids/grid_movement.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/step_records.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
// A face this close to where it is asked to be needs no move.
constexpr double kSamePlaceMm = 1e-6;
// How far the wall's two ends may lie from one line parallel to the grid,
// per foot of wall: only a wall drawn parallel to the grid, give or take
// the rounding of its stored coordinates, moves with it unchanged.
constexpr double kParallelTolerance = 1e-8;
// The slack of the grid's vertical extent against a level's elevation (ft).
constexpr double kGridExtentSlack = 1e-6;
// How far a locked face may have drifted from its lock before a grid move
// refuses to carry the wall.
constexpr double kLockDriftMm = 0.3;

std::unexpected<std::string> refuse(std::string_view translated) {
  return std::unexpected(std::string(translated));
}

// Locks the file holds but this build cannot read (a damaged stream, or one
// a later release wrote) would be replaced by the next save's own: while
// they are unreadable, nothing about locks changes.
std::optional<std::string> unreadable_locks(const Model& model) {
  if (!model.wall_grid.read_error) return std::nullopt;
  return tr_format("Невозможно изменить привязки DORVEK: {0}", *model.wall_grid.read_error);
}

double shift_of(const Model& model, std::int64_t grid_id) {
  const auto found = model.wall_grid.shifts_mm.find(grid_id);
  return found == model.wall_grid.shifts_mm.end() ? 0.0 : found->second;
}

// Applies the change as a redo would and keeps it as the newest undo step.
void push_wall_grid_change(Model& model, WallGridChangeRecord record) {
  UndoStep step{history::WallGridChange{std::make_shared<const WallGridChangeRecord>(record)}};
  // A wall-grid change always replays: it only sets shifts and moves lines.
  const bool applied = model.replay_undo_step(step, true);
  QUELMAR_CHECK(applied, "a wall-grid change did not replay");
  model.push_undo_step(std::move(step));
}

// The wall moved across the grid by `shift_mm` along `normal`, as one
// straight-wall change (a locked wall may move only with its grid).
std::expected<void, std::string> move_walls(Model& model, const std::vector<ElementId>& walls,
                                            const std::array<double, 2>& normal, double shift_mm) {
  std::vector<EditCommand> commands;
  for (ElementId id : walls) {
    const WallLine& line = *model.element(id)->wall_line;
    const double dx = shift_mm * normal[0] / kMillimetresPerFoot;
    const double dy = shift_mm * normal[1] / kMillimetresPerFoot;
    commands.push_back(edit::ModifyWall{id,
                                        {line.start[0] + dx, line.start[1] + dy, line.start[2]},
                                        {line.end[0] + dx, line.end[1] + dy, line.end[2]},
                                        std::nullopt});
  }
  return model.execute_straight_wall_commands(std::move(commands));
}

// Whether a dimension drawn in this session, not yet written, measures from
// the grid at either end: the grid's move would leave it measuring from where
// the grid was. A witness names the grid nearest to it on its level.
bool has_new_dimension_on_grid(const Model& model, std::string_view grid_name) {
  const auto distance_to = [](const GridLine& g, PlanPoint p) {
    const double dx = g.b[0] - g.a[0], dy = g.b[1] - g.a[1];
    const double length = std::hypot(dx, dy);
    if (!std::isfinite(length) || length < 1e-6) return std::numeric_limits<double>::infinity();
    return std::abs((p[0] - g.a[0]) * dy - (p[1] - g.a[1]) * dx) / length;
  };
  for (const NativePlanDimension& dim : model.native_dims) {
    if (dim.deleted || !dim.element || !is_authored_element_id(*dim.element)) continue;
    for (const PlanPoint& w : dim.witnesses) {
      double nearest = std::numeric_limits<double>::infinity();
      double this_grid = nearest;
      for (const GridLine& g : model.grids) {
        if (g.level != dim.level_index) continue;
        const double d = distance_to(g, w);
        nearest = std::min(nearest, d);
        if (g.label == grid_name) this_grid = std::min(this_grid, d);
      }
      if (std::isfinite(this_grid) && this_grid <= nearest + 1.0) return true;
    }
  }
  return false;
}

}  // namespace

std::expected<NativeGrid, std::string> find_native_grid(const Model& model, std::string_view name) {
  std::optional<NativeGrid> found;
  for (const auto& [id, record] : model.wall_grid.grids) {
    if (record.name != name) continue;
    if (found) return refuse(tr("В проекте несколько осей с таким именем."));
    found = NativeGrid{id, &record};
  }
  if (!found) return refuse(tr("Нужна прямая ось уже сохранённого RVT."));
  return *found;
}

std::optional<std::string> wall_grid_support_refusal(const Model& model) {
  if (auto refused = unreadable_locks(model)) return refused;
  // The lock stream and the grid writer are known for these two releases
  // only; another release's file would be saved with a stream it ignores
  // or grids it cannot move.
  const bool release = model.rvt_version == 2023u || model.rvt_version == 2026u;
  if (model.document_kind != "rvt" || !release)
    return std::string(tr("Привязка поддерживается в проектах RVT 2023 и 2026."));
  return std::nullopt;
}

std::expected<WallGridFaces, std::string> inspect_wall_grid(const Model& model, ElementId wall_id,
                                                            std::string_view grid_name, int face) {
  if (auto refused = wall_grid_support_refusal(model)) return std::unexpected(std::move(*refused));
  // Locks are kept by native id: walls authored here have none yet.
  if (wall_id < 1 || (face != -1 && face != 1))
    return refuse(tr("Выберите сохранённую нативную стену и одну из двух граней."));
  if (auto editable = straight_wall_for_edit(model, wall_id); !editable)
    return std::unexpected(std::move(editable.error()));
  // A join or a dependent would pull the wall when the grid carries it, and
  // the native save would refuse the axis it then has.
  const quelmar::ElementInfo* info = catalogue_info(model, wall_id);
  if (info == nullptr || !info->native_wall_isolated.value_or(false))
    return refuse(tr("Для привязки нужна отдельная прямая стена без соединений."));
  auto grid = find_native_grid(model, grid_name);
  if (!grid) return std::unexpected(std::move(grid.error()));
  const auto normal = grid_positive_normal(*grid->record);
  if (!normal) return refuse(tr("Не удалось определить направление оси."));
  const Element* wall = model.element(wall_id);
  if (wall == nullptr || !wall->wall_line) return refuse(tr("Ось стены недоступна."));
  const WallLine& line = *wall->wall_line;
  if (!std::isfinite(line.thickness)) return refuse(tr("Ось стены недоступна."));
  const auto& a = grid->record->a;
  const auto across = [&](const Point3d& p) {
    return (p[0] - a[0]) * (*normal)[0] + (p[1] - a[1]) * (*normal)[1];
  };
  const double ds = across(line.start), de = across(line.end);
  const double length = std::hypot(line.end[0] - line.start[0], line.end[1] - line.start[1]);
  // Written as "not within" so that an axis that is not a number refuses.
  if (!(std::abs(ds - de) <= std::max(length, 1.0) * kParallelTolerance))
    return refuse(tr("Стена и ось должны быть параллельны."));
  const Level* level = nullptr;
  if (wall->level)
    for (const Level& l : model.levels)
      if (l.id == *wall->level) level = &l;
  if (level == nullptr) return refuse(tr("Не найден уровень стены."));
  if (!(level->elevation >= grid->record->z_min - kGridExtentSlack &&
        level->elevation <= grid->record->z_max + kGridExtentSlack))
    return refuse(tr("Ось не проходит через уровень стены."));
  // The axis's distance from the grid as it will stand once saved: the
  // document's line moved by its pending shift.
  const double axis_mm = ds * kMillimetresPerFoot - shift_of(model, grid->id);
  const double half_mm = line.thickness * kMillimetresPerFoot / 2;
  // Adding zero turns a negative zero into a plain one for the agents.
  const std::array<double, 2> shown{(*normal)[0] + 0.0, (*normal)[1] + 0.0};
  return WallGridFaces{std::string(grid_name), shown, axis_mm - half_mm, axis_mm + half_mm};
}

std::optional<WallGridLock> wall_grid_lock(const Model& model, ElementId wall) {
  const auto found = model.wall_grid.locks.find(wall);
  if (found == model.wall_grid.locks.end()) return std::nullopt;
  return found->second;
}

std::expected<void, std::string> set_wall_grid_lock(Model& model, ElementId wall,
                                                    std::string_view grid_name, int face,
                                                    double offset_mm) {
  if (!std::isfinite(offset_mm)) return refuse(tr("Введите конечное смещение в миллиметрах."));
  auto faces = inspect_wall_grid(model, wall, grid_name, face);
  if (!faces) return std::unexpected(std::move(faces.error()));
  const NativeGrid grid = *find_native_grid(model, grid_name);
  const std::optional<WallGridLock> before = wall_grid_lock(model, wall);
  const WallGridLock lock{grid.id, std::string(grid_name), static_cast<std::int8_t>(face),
                          offset_mm};
  if (before == lock) return {};
  if (auto whole = hold_document_whole(model); !whole) return whole;
  const double now = face == 1 ? faces->plus_face_offset_mm : faces->minus_face_offset_mm;
  const std::uint64_t mark = model.history->undo.size();
  if (std::abs(offset_mm - now) > kSamePlaceMm) {
    // The straight-wall change skips the lock check that keeps a locked
    // wall in place: the lock itself is what changes here.
    auto moved = move_walls(model, {wall}, faces->positive_normal, offset_mm - now);
    if (!moved) return std::unexpected(std::move(moved.error()));
  }
  push_wall_grid_change(model, {WallLockChange{before, lock, wall}});
  model.group_steps_since(mark);
  return {};
}

std::expected<void, std::string> clear_wall_grid_lock(Model& model, ElementId wall) {
  if (auto refused = wall_grid_support_refusal(model)) return std::unexpected(std::move(*refused));
  const std::optional<WallGridLock> before = wall_grid_lock(model, wall);
  if (!before) return refuse(tr("У стены нет привязки DORVEK."));
  if (auto whole = hold_document_whole(model); !whole) return whole;
  push_wall_grid_change(model, {WallLockChange{before, std::nullopt, wall}});
  return {};
}

std::optional<GridMoveRefusal> native_grid_move_refusal(const Model& model, const GridRecord& grid,
                                                        double shift_mm) {
  if (std::abs(shift_mm) < kSamePlaceMm) return std::nullopt;
  const std::string label = tr_format("Ось {0}", grid.name);
  // The save writes the move into the file the model was read from: the same
  // move tried on a private copy of it now tells whether that save will keep
  // it, before the user has seen the grid and its walls move.
  const quelmar::SharedBytes& baseline = model.baseline_bytes();
  if (baseline.empty())
    return GridMoveRefusal{
        label,
        std::string(tr("Модель не прочитана из файла Revit: записывать её изменения не во что."))};
  const auto normal = grid_positive_normal(grid);
  if (!normal)
    return GridMoveRefusal{label, std::string(tr("Не удалось определить направление оси."))};
  auto copy = baseline.copy();
  if (!copy) return GridMoveRefusal{label, copy.error().display()};
  const quelmar::NativeGrid read{grid.name, grid.a, grid.b, grid.z_min, grid.z_max};
  const double feet = shift_mm / kMillimetresPerFoot;
  auto moved =
      quelmar::move_native_grid(std::move(*copy), read, (*normal)[0] * feet, (*normal)[1] * feet);
  if (!moved) return GridMoveRefusal{label, moved.error().text()};
  return std::nullopt;
}

std::expected<void, std::string> move_locked_grid(Model& model, std::string_view grid_name,
                                                  double delta_mm) {
  if (auto refused = wall_grid_support_refusal(model)) return std::unexpected(std::move(*refused));
  if (!std::isfinite(delta_mm)) return refuse(tr("Введите конечное смещение в миллиметрах."));
  if (std::abs(delta_mm) < kSamePlaceMm) return {};
  auto grid = find_native_grid(model, grid_name);
  if (!grid) return std::unexpected(std::move(grid.error()));
  const auto normal = grid_positive_normal(*grid->record);
  if (!normal) return refuse(tr("Не удалось определить направление оси."));
  std::vector<ElementId> walls;
  for (const auto& [wall, lock] : model.wall_grid.locks) {
    const bool same_name = lock.grid == grid_name;
    const bool same_id = lock.grid_id == grid->id;
    if (!same_name && !same_id) continue;
    // Revit renamed the grid or gave the name to another one: which grid the
    // lock meant is not known any more.
    if (same_name != same_id)
      return refuse(tr("У оси изменился идентификатор или имя. Обновите привязку стены."));
    const Element* element = model.element(wall);
    if (element == nullptr || !element->wall_line) return refuse(tr("Стена привязки отсутствует."));
    auto faces = inspect_wall_grid(model, wall, grid_name, lock.face);
    if (!faces) return std::unexpected(std::move(faces.error()));
    const double measured =
        lock.face == 1 ? faces->plus_face_offset_mm : faces->minus_face_offset_mm;
    // A wall that was moved off its lock (in Revit, say) would be carried
    // to a place nobody asked for.
    if (!(std::abs(measured - lock.offset_mm) <= kLockDriftMm))
      return std::unexpected(
          tr_format("У стены #{0} изменилось положение. Проверьте привязку.", wall));
    walls.push_back(wall);
  }
  if (walls.empty()) return refuse(tr("У этой оси нет привязанных стен."));
  if (has_new_dimension_on_grid(model, grid_name))
    return refuse(
        tr("К оси привязан новый размер. Завершите работу с размером перед перемещением."));
  // Before the trial move, which copies the document's bytes: a file changed
  // on disk refuses with the reason every other edit gives.
  if (auto whole = hold_document_whole(model); !whole) return whole;
  const double before = shift_of(model, grid->id);
  if (auto refused = native_grid_move_refusal(model, *grid->record, before + delta_mm))
    return std::unexpected(refused->label + " \u2014 " + refused->reason);
  const std::uint64_t mark = model.history->undo.size();
  if (auto moved = move_walls(model, walls, *normal, delta_mm); !moved)
    return std::unexpected(std::move(moved.error()));
  push_wall_grid_change(model, {GridShiftChange{grid->id, before, before + delta_mm}});
  model.group_steps_since(mark);
  return {};
}

}  // namespace dorvek
