/*
 * Decides whether a wall or parameter may be edited as asked, confirms a wall's base elevation,
 * and keeps names in step after a rename. The checks only read the model and stop at the first
 * obstacle, so the order of their tests decides which text the user sees. Where a check returns an
 * optional text, none means go ahead; the others return the wall, elevation or axis itself, or the
 * refusal. The height check runs the lock and plain-wall checks on a command it makes up, and the
 * axis at base level rests on the confirmed elevation.
 */
#include "src/model/edits/model_edit_services.hpp"

#include <cmath>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/element_build.hpp"
#include "src/model/wall_grid_edits.hpp"

namespace dorvek {
namespace {

// The result converts to an `std::expected` of whatever value type the caller returns, so one
// helper serves walls, elevations and axes alike.
std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

// Null covers both a model without catalogue geometry and an id without a class. Callers treat it
// differently: `wall_for_edit` lets it through to the box test, while
// `confirm_wall_base_elevation` gives it a branch of its own.
const std::string* class_of(const Model& model, ElementId id) {
  if (!model.catalog.geometry) return nullptr;
  const auto it = model.catalog.geometry->classes.find(id);
  return it == model.catalog.geometry->classes.end() ? nullptr : &it->second;
}

bool in_group(const Model& model, ElementId id) { return model.is_group_member(id); }

// Without catalogue geometry the answer is false because nothing can be looked up, not because
// nothing depends on the element; the callers here refuse such a model by a separate test.
bool has_dependents(const Model& model, ElementId id) {
  if (!model.catalog.geometry) return false;
  // Any element of the document may name it.
  bool named = false;
  quelmar::for_each_info(
      *model.catalog.geometry, [](std::int64_t) { return true; },
      [&](std::int64_t, const quelmar::ElementInfo& info) {
        // Only these two reference fields count: an element that names `id` through another field
        // is no dependent.
        for (const auto& [field, target] : info.refs)
          if (target == id && (field == "m_hostId" || field == "m_superInstanceId")) named = true;
      });
  return named;
}

// A nonzero integer in either parameter makes `confirm_wall_base_elevation` refuse. The same two
// ids stand as plain numbers in the wall list of `param_requires_rebuild`.
constexpr std::int64_t kWallBottomIsAttached = -1001118;
constexpr std::int64_t kWallTopIsAttached = -1001117;

}  // namespace

// `renamed` is written even when no level has the id. The model's own `name` does not follow from
// here; that is the work of `refresh_display_name`.
void set_element_name(Model& model, ElementId id, const std::string& name) {
  for (Level& level : model.levels)
    if (level.id == id) level.name = name;
  model.renamed[id] = name;
}

void refresh_display_name(Model& model) {
  if (model.project_info) {
    const auto it =
        model.param_overrides.find({model.project_info->element_id, quelmar::kProjectNameParam});
    // Trimming serves the blank test only: " A " is taken over with its spaces, while a text of
    // spaces alone, or a value that is not text, falls back to the original name.
    if (it != model.param_overrides.end())
      if (const auto* text = std::get_if<ParamValue::Text>(&it->second.value);
          text && !trim_unicode_whitespace(text->value).empty()) {
        model.name = text->value;
        return;
      }
  }
  model.name = model.original_name;
}

std::optional<std::string> check_command_against_locks(const Model& model,
                                                       const EditCommand& command) {
  const ElementId id = command_element(command);
  const auto lock = model.wall_grid.locks.find(id);
  if (lock == model.wall_grid.locks.end()) return std::nullopt;
  // These texts name the grid as the document spells it; they are not
  // looked up in the translation tables.
  const std::string locked =
      "Стена связана с осью «" + lock->second.grid + "». Измените или снимите привязку DORVEK.";
  // These commands are refused whatever their values. A ModifyWall is measured against the grid
  // further down, and other commands, CopyWall among them, pass.
  if (std::holds_alternative<edit::Move>(command) ||
      std::holds_alternative<edit::Rotate>(command) ||
      std::holds_alternative<edit::Place>(command) ||
      std::holds_alternative<edit::ChangeType>(command) ||
      std::holds_alternative<edit::Delete>(command))
    return locked;
  const auto* modify = std::get_if<edit::ModifyWall>(&command);
  if (modify == nullptr) return std::nullopt;
  // Which way "sideways" is: the grid the lock names, found as the lock
  // operations find it (a name given twice names no grid).
  auto grid = find_native_grid(model, lock->second.grid);
  if (!grid) return std::move(grid.error());
  const auto normal = grid_positive_normal(*grid->record);
  if (!normal) return std::string("Не удалось определить направление оси.");
  const Element* wall = model.element(id);
  if (wall == nullptr || !wall->wall_line) return std::string("Стена привязки отсутствует.");
  // The part of an end's shift that lies along the grid's normal, turned from feet to millimetres;
  // height is ignored. With normal (0, 1), a shift of (5, 0) gives 0 and one of (5, 0.001) gives
  // 0.3048.
  auto across = [&](const edit::Point& to, const Point3d& from) {
    return std::abs((to[0] - from[0]) * (*normal)[0] + (to[1] - from[1]) * (*normal)[1]) * 304.8;
  };
  // Both ends are tested, since a wall turned about one end would leave that end in place. A
  // change of height or length along the grid passes, and a NaN coordinate fails the comparison
  // and is refused.
  if (across(modify->p1, wall->wall_line->start) <= 0.00001 &&
      across(modify->p2, wall->wall_line->end) <= 0.00001)
    return std::nullopt;
  return locked;
}

// False for authored elements and for ids the model does not hold. Floors and roofs are told by
// their class, walls by their IFC name.
bool param_requires_rebuild(const Model& model, ElementId id, std::int64_t param) {
  if (is_authored_element_id(id)) return false;
  const Element* element = model.element(id);
  if (element == nullptr) return false;
  const std::string* cls = class_of(model, id);
  if (cls && *cls == "Floor" && (param == -1001952 || param == -1001951 || param == -1001900))
    return true;
  if (cls && (*cls == "Roof" || *cls == "ProfileRoof")) {
    constexpr std::int64_t roof[] = {-1006016, -1001716, -1001715, -1001711, -1001710,
                                     -1001709, -1001708, -1001703, -1001702, -1001701,
                                     -1001652, -1001651, -1001601};
    for (std::int64_t p : roof)
      if (p == param) return true;
  }
  constexpr std::int64_t wall[] = {-1001123, -1001122, -1001118, -1001117, -1001111, -1001109,
                                   -1001108, -1001107, -1001105, -1001103, -1001102, -1001101};
  // The prefix also takes in longer names such as IFCWALLSTANDARDCASE. A DirectShape is left out
  // even when it carries a wall's IFC name, while a wall without a known class still counts.
  for (std::int64_t p : wall)
    if (p == param) return element->ifc.starts_with("IFCWALL") && !(cls && *cls == "DirectShape");
  return false;
}

namespace {

// What the edit would change, for the two refusals that name it: a wall's
// base offset keeps its axis, so an offset refused for the axis's reasons
// says why the offset cannot change, not that the axis cannot.
enum class WallChange { Axis, BaseOffset };

// The common body of the two public wall checks. `change` picks the wording of the last two
// refusals and has no say in whether the wall is accepted.
std::expected<const Element*, std::string> wall_for_edit(const Model& model, ElementId id,
                                                         WallChange change) {
  const Element* wall = model.element(id);
  if (wall == nullptr || !wall->ifc.starts_with("IFCWALL") || !wall->wall_line)
    return refuse("Выберите прямую стену.");
  if (model.pinned.contains(id)) return refuse("Стена закреплена (PN).");
  if (in_group(model, id)) return refuse("Изменение стены в группе требует редактирования группы.");
  const quelmar::ElementInfo* info = catalogue_info(model, id);
  // Revit derives such a wall from what owns it: the native edits refuse it.
  if (info && info->native_wall_tied)
    return refuse(
        "Стена принадлежит семейству, навесной стене, варианту или группе и не редактируется "
        "отдельно.");
  if (model.wall_bases.contains(id) || (info && info->native_wall_has_cutout) ||
      has_dependents(model, id))
    return change == WallChange::BaseOffset
               ? refuse(
                     "Смещение снизу не изменено: у стены есть проёмы или связанные элементы, "
                     "которые пришлось бы сдвинуть вместе с её основанием.")
               : refuse("Изменение оси стены с проёмами или связанными элементами недоступно.");
  const std::string* cls = class_of(model, id);
  // An unknown class is no obstacle by itself, but the catalogue geometry must be there and the
  // wall must still prove to be a plain box.
  const bool accepted_class = cls == nullptr || *cls == "SWall" || *cls == "VWall";
  if (!accepted_class || !model.catalog.geometry ||
      !is_plain_box_wall(*wall, *model.catalog.geometry))
    return change == WallChange::BaseOffset
               ? refuse(
                     "Смещение снизу меняется только у прямой стены с прямоугольным сечением, а "
                     "сечение этой стены другое.")
               : refuse("Редактирование оси доступно для прямых стен с прямоугольным сечением.");
  return wall;
}

}  // namespace

std::expected<const Element*, std::string> straight_wall_for_edit(const Model& model,
                                                                  ElementId id) {
  return wall_for_edit(model, id, WallChange::Axis);
}

std::expected<const Element*, std::string> wall_for_base_offset_edit(const Model& model,
                                                                     ElementId id) {
  return wall_for_edit(model, id, WallChange::BaseOffset);
}

std::optional<std::string> check_plain_wall_command(const Model& model,
                                                    const EditCommand& command) {
  const bool modify = std::holds_alternative<edit::ModifyWall>(command);
  if (!modify && !std::holds_alternative<edit::CopyWall>(command)) return std::nullopt;
  const ElementId id = command_element(command);
  const Element* wall = nullptr;
  // A copy is judged by the wall's entry in `base` when it has one, a modification by the current
  // element, whose line it is about to change.
  if (!modify && model.base)
    if (const auto it = model.base->find(id); it != model.base->end()) wall = &it->second;
  if (wall == nullptr) wall = model.element(id);
  if (wall == nullptr) return std::string(tr("Стена не найдена."));
  const quelmar::ElementInfo* info = catalogue_info(model, id);
  if (info && info->native_wall_tied)
    return std::string(
        tr("Стена принадлежит семейству, навесной стене, варианту или группе и не редактируется "
           "отдельно."));
  // Doors, windows and fixtures that name the wall as their host stand where
  // it puts them: its line changed alone would leave them behind, in the
  // window and in the saved file, as the palette's axis edit refuses.
  if (modify && has_dependents(model, id))
    return std::string(tr("Изменение оси стены с проёмами или связанными элементами недоступно."));
  // A copy may come from a wall joined at its ends: its solid runs past
  // them or stops short, and the copy, which drops the joins, is the box.
  const WallSolidEnds ends = modify ? WallSolidEnds::OnLine : WallSolidEnds::Anywhere;
  // The geometry is tested for null before the box test dereferences it. Missing catalogue info
  // only skips the cut-out test; missing geometry refuses the command.
  if ((info && info->native_wall_has_cutout) || !model.catalog.geometry ||
      !is_box_wall(*wall, *model.catalog.geometry, ends))
    return std::string(
        modify ? tr("Прямое редактирование оси требует стены без проёмов и нестандартных "
                    "примыканий. Геометрия стены сохранена.")
               : tr("Для копирования прямой стены нужен прямоугольный образец без проёмов и "
                    "нестандартных примыканий."));
  return std::nullopt;
}

std::optional<std::string> wall_height_edit_refusal(const Model& model, ElementId id) {
  const Element* wall = model.element(id);
  if (wall == nullptr || !wall->wall_line) return std::string(tr("Стена не найдена."));
  // The checks apply_edit runs for a ModifyWall, in its order, on the
  // wall's own line: only the height is new.
  const WallLine& line = *wall->wall_line;
  // The present height can stand in for the new one because the checks below do not read it. With
  // both ends unmoved, a grid lock passes as long as its grid and normal can be found; otherwise
  // that failure is the reason shown.
  const EditCommand command = edit::ModifyWall{id,
                                               {line.start[0], line.start[1], line.start[2]},
                                               {line.end[0], line.end[1], line.end[2]},
                                               line.height};
  if (auto refused = check_command_against_locks(model, command)) return refused;
  if (model.pinned.contains(id)) return std::string(tr("Элемент закреплён (PN)."));
  if (auto refused = check_plain_wall_command(model, command)) return refused;
  if (wall_top_level_id(*wall)) return std::string(tr("Высоту стены задаёт верхний уровень."));
  return std::nullopt;
}

// Takes the elevation from the level and base offset and accepts it only if the wall's line
// agrees.
std::expected<double, std::string> confirm_wall_base_elevation(const Model& model,
                                                               const Element& wall) {
  if (!wall.wall_line) return refuse("Для этой операции нужна прямая стена.");
  const ElementId id = wall.id;
  const bool present = model.elements.contains(id);
  // With a class, an id of 1 or more must also pass the catalogue tests for class, axis, cut-outs
  // and ties, while a lower id goes straight to the common tests. Without a class, only a present,
  // non-authored element with an id below 1 gets that far.
  if (const std::string* cls = class_of(model, id)) {
    if (is_authored_element_id(id) || !present)
      return refuse("Параметр доступен для нативной стены Revit.");
    if (id >= 1) {
      if (*cls != "SWall" && *cls != "VWall")
        return refuse("Параметр доступен для нативной стены Revit.");
      if (model.pinned.contains(id)) return refuse("Стена закреплена (PN).");
      const quelmar::ElementInfo* info = catalogue_info(model, id);
      if (info == nullptr || !info->wall_axis || info->native_wall_has_cutout)
        return refuse("Для этой операции нужна прямая стена без вырезов.");
      if (info->native_wall_tied)
        return refuse(
            "Стена принадлежит семейству, навесной стене, варианту или группе и не редактируется "
            "отдельно.");
    }
  } else if (is_authored_element_id(id) || !present || id >= 1) {
    return refuse("Параметр доступен для нативной стены Revit.");
  }
  if (model.pinned.contains(id)) return refuse("Стена закреплена (PN).");
  if (model.wall_bases.contains(id) || in_group(model, id))
    return refuse("Для этой операции нужна стена без проёмов и группы.");
  // A parameter that is absent or not an integer counts as not attached.
  for (std::int64_t param : {kWallBottomIsAttached, kWallTopIsAttached})
    if (const ParamValue* v = find_param(wall, param))
      if (const auto* i = std::get_if<ParamValue::Int>(&v->value); i && i->value != 0)
        return refuse("Стена присоединена к другому элементу.");
  const Level* level = nullptr;
  if (wall.level)
    for (const Level& l : model.levels)
      if (l.id == *wall.level) level = &l;
  const ParamValue* offset = find_param(wall, kWallBaseOffsetParam);
  const auto* value = offset ? std::get_if<ParamValue::Double>(&offset->value) : nullptr;
  if (level == nullptr || value == nullptr)
    return refuse("Не удалось подтвердить отметку основания стены.");
  // With a level at 10 and an offset of -0.5 the base is 9.5: a line at 9.503 is accepted and 9.5
  // returned, one at 9.51 is refused. The negated comparison refuses NaN too.
  const double base = level->elevation + value->value;
  if (!(std::abs(base - wall.wall_line->start[2]) <= 0.004))
    return refuse("Не удалось подтвердить отметку основания стены.");
  return base;
}

std::expected<std::pair<Point3d, Point3d>, std::string> wall_axis_at_base(const Model& model,
                                                                          ElementId id) {
  const Element* wall = model.element(id);
  if (wall == nullptr) return refuse("Стена отсутствует в проекте.");
  auto base = confirm_wall_base_elevation(model, *wall);
  if (!base) return std::unexpected(base.error());
  // Safe to dereference because the confirmation above has already refused a wall without a line.
  // Both ends get the confirmed base, replacing their own heights.
  const WallLine& line = *wall->wall_line;
  return std::pair{Point3d{line.start[0], line.start[1], *base},
                   Point3d{line.end[0], line.end[1], *base}};
}

}  // namespace dorvek
