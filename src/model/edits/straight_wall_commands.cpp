// Batches of straight-wall commands as one all-or-nothing change, new walls
// drawn from a template wall, and the two wall property edits.

#include <algorithm>
#include <cmath>
#include <utility>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/farthest_point.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/save_rules.hpp"
#include "src/model/edits/wall_top_level.hpp"
#include "src/model/element_build.hpp"
#include "src/model/model_levels.hpp"
#include "src/model/temp_element_ids.hpp"

namespace dorvek {
namespace {

using Result = std::expected<void, std::string>;

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

constexpr std::int64_t kInstanceCommentsParam = -1010106;  // ALL_MODEL_INSTANCE_COMMENTS
constexpr std::int64_t kMarkParam = -1001203;              // ALL_MODEL_MARK

const Level* level_by_id(const Model& m, ElementId id) {
  for (const Level& l : m.levels)
    if (l.id == id) return &l;
  return nullptr;
}

// The native straight wall test of a batch's command.
std::optional<std::string> native_straight_wall(const Model& m, const EditCommand& command) {
  // Looks the wall up in the model as it stands, not in the batch's results, so a copy made
  // earlier in the same batch is not found and is refused here.
  const ElementId id = command_element(command);
  const Element* wall = m.element(id);
  if (wall == nullptr || !wall->wall_line || is_authored_element_id(id))
    return std::string(tr("Выберите нативную прямую стену."));
  return check_plain_wall_command(m, command);
}

}  // namespace

// Locks are checked here and not in `execute_straight_wall_commands`, so a caller that goes there
// directly skips them. All commands are checked before the first runs.
std::expected<void, std::string> Model::apply_straight_wall_commands(
    std::vector<EditCommand> commands) {
  for (const EditCommand& command : commands)
    if (auto refused = check_command_against_locks(*this, command))
      return std::unexpected(*refused);
  return execute_straight_wall_commands(std::move(commands));
}

// Applies a batch in two passes. The first only checks and collects copies of the walls involved;
// the second rebuilds those copies and publishes them to `elements` once every command has
// succeeded. An empty batch succeeds without adding a journal entry, an undo step or a revision.
std::expected<void, std::string> Model::execute_straight_wall_commands(
    std::vector<EditCommand> commands) {
  if (commands.empty()) return {};
  if (auto whole = hold_document_whole(*this); !whole) return whole;
  // First pass: every command is checked before anything changes. Copies of
  // this batch will take the next temporary ids, in order.
  ElementId predicted = next_temp;
  // Filled in command order, so a command on a copy is accepted only after the `CopyWall` that
  // makes it.
  std::set<ElementId> batch_copies;
  std::map<ElementId, Element> working;
  auto is_batch_copy = [&](ElementId id) { return batch_copies.contains(id); };
  for (const EditCommand& command : commands) {
    const ElementId id = command_element(command);
    if (std::holds_alternative<edit::ModifyWall>(command)) {
      if (pinned.contains(id)) return refuse("Стена зафиксирована (PN).");
      if (auto refused = native_straight_wall(*this, command)) return std::unexpected(*refused);
      // `try_emplace` keeps the first copy when several commands name the same wall, so the second
      // pass applies them one after another to a single element.
      working.try_emplace(id, *element(id));
    } else if (std::holds_alternative<edit::CopyWall>(command)) {
      // An id is taken for every `CopyWall`, in the same order as in the second pass; skipping one
      // would shift the ids that later commands of the batch refer to.
      batch_copies.insert(take_temp_id(*this, predicted));
      // The blank prototype may be a copy's source without being in `elements`. It then gets only
      // the plain wall check and no entry in `working`.
      if (blank_prototype == id && !elements.contains(id)) {
        if (auto refused = check_plain_wall_command(*this, command))
          return std::unexpected(*refused);
      } else {
        if (auto refused = native_straight_wall(*this, command)) return std::unexpected(*refused);
        working.try_emplace(id, *element(id));
      }
    } else {
      const auto* pin = std::get_if<edit::SetPinned>(&command);
      const auto* param = std::get_if<edit::SetParam>(&command);
      // Apart from modifying and copying, a batch may only finish its own copies: constrain base
      // or top, unpin, or set the comments or mark as text. The same commands on an existing wall
      // are refused.
      const bool allowed = std::holds_alternative<edit::SetWallBaseConstraint>(command) ||
                           std::holds_alternative<edit::SetWallTopConstraint>(command) ||
                           (pin && !pin->pinned) ||
                           (param && std::holds_alternative<std::string>(param->value) &&
                            (param->param == kInstanceCommentsParam || param->param == kMarkParam));
      if (!allowed || !is_batch_copy(id))
        return refuse("Ожидалась команда изменения прямой стены.");
    }
    // What the save would refuse (a copy's source tied along its length, a
    // solid the copy cannot be stretched from) is refused now. Commands on
    // this batch's copies are the save's to judge.
    if (auto refused = save_refusal(*this, command)) return std::unexpected(std::move(*refused));
  }

  // Second pass, on the working map; a refusal cuts the catalogue back and
  // leaves the model as it was.
  const std::uint64_t meshes = catalog_mesh_count(*this);
  // Starts from the same `next_temp` as the prediction above, and `next_temp` itself moves only on
  // success, so a refused batch uses up no ids.
  ElementId counter = next_temp;
  // Kept whole because the rebuild works on the model's own overrides, unlike the walls, which
  // change only in `working`.
  const auto overrides = param_overrides;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (auto done = rebuild_straight_wall(*this, working, commands[i], counter); !done) {
      truncate_catalog_meshes(*this, meshes);
      param_overrides = overrides;
      return done;
    }
  }
  // From here on nothing can refuse, so the walls, the id counter, the journal and the history
  // change together.
  for (auto& [id, wall] : working) elements.insert_or_assign(id, std::move(wall));
  next_temp = counter;
  // Marks where the undo stack stood, so that the grouping below starts at this batch's first
  // step. Each command gets its own journal entry and its own undo step.
  const std::uint64_t height = history->undo.size();
  for (EditCommand& command : commands) {
    journal.push_back(std::move(command));
    history->undo.push_back(UndoStep{history::JournalEdit{}});
  }
  group_addition_steps_since(height);
  // A new change ends what could be redone, so both the undone commands and the redo history are
  // dropped.
  undone.clear();
  history->clear_redo();
  ++revision;
  return {};
}

// Draws one wall per pair of neighbouring points by copying a template wall, then constrains the
// copies, all as one batch. Three points give two walls; the outline is not closed. Points and
// height arrive in millimetres and are turned into feet. The returned ids are in point order.
std::expected<std::vector<ElementId>, std::string> Model::create_wall_from_template(
    ElementId sample, ElementId level_id, const std::vector<PlanPoint>& points_mm, double height_mm,
    bool use_top_level, ElementId top_level) {
  const Level* asked = level_by_id(*this, level_id);
  if (asked == nullptr) return refuse("Уровень плана отсутствует в проекте.");
  const double b = asked->elevation;
  const Level* chosen = asked;
  // A negative id is a level of the session, which a native wall cannot be tied to. A native level
  // matching its elevation within 0.05 ft stands in, while the walls still start at the asked
  // elevation `b`.
  if (asked->id < 0) {
    chosen = native_level_for_elevation(levels, b, 0.05);
    if (chosen == nullptr)
      return refuse("Для нативной стены необходим хотя бы один уровень Revit.");
  }
  double height = height_mm / 304.8;
  if (use_top_level) {
    if (top_level < 0)
      return refuse(
          "Для верхней привязки выберите нативный уровень Revit или укажите высоту стены.");
    // With a top level the height is derived from that level and `height_mm` is ignored.
    const auto to_top = wall_height_to_top_level(levels, top_level, 0.0, b);
    if (!to_top) return std::unexpected(to_top.error());
    height = *to_top;
  }
  const bool points_finite =
      std::all_of(points_mm.begin(), points_mm.end(),
                  [](const PlanPoint& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); });
  // Written as a negated condition so that a NaN height is refused along with zero, negative and
  // infinite ones.
  if (!(std::isfinite(height) && height > 0) || points_mm.size() < 2 || !points_finite)
    return refuse("Проверьте высоту и точки контура стены.");
  const double farthest_mm = kFarthestFromOriginFeet * 304.8;
  if (!std::all_of(points_mm.begin(), points_mm.end(), [&](const PlanPoint& p) {
        return std::abs(p[0]) <= farthest_mm && std::abs(p[1]) <= farthest_mm;
      }))
    return refuse(
        "Точки стены должны лежать не дальше 32 км (20 миль) от начала координат проекта: "
        "дальше Revit элементы не строит.");

  // The sample is looked up in `base` first and in the current model only when it is not there.
  const Element* sample_wall = nullptr;
  if (base)
    if (const auto it = base->find(sample); it != base->end()) sample_wall = &it->second;
  if (sample_wall == nullptr) sample_wall = element(sample);
  if (sample_wall == nullptr) return refuse("Стена-образец отсутствует.");
  auto candidate = [&](const Element& e) { return is_template_wall_candidate(e); };
  const Element* template_wall = nullptr;
  // Templates are tried from the closest fit outwards: the sample on the chosen level, a wall of
  // its type on that level, the sample on any level, then any wall of its type. The first
  // candidate found wins.
  if (sample_wall->level == chosen->id && candidate(*sample_wall)) template_wall = sample_wall;
  if (template_wall == nullptr && sample_wall->type_id && base)
    for (const auto& [id, e] : *base)
      if (e.type_id == sample_wall->type_id && e.level == chosen->id && candidate(e)) {
        template_wall = &e;
        break;
      }
  if (template_wall == nullptr && candidate(*sample_wall)) template_wall = sample_wall;
  if (template_wall == nullptr && sample_wall->type_id && base)
    for (const auto& [id, e] : *base)
      if (e.type_id == sample_wall->type_id && candidate(e)) {
        template_wall = &e;
        break;
      }
  if (template_wall == nullptr)
    return refuse(
        "У выбранного типа нет подтверждённой прямой стены-образца без соединений и "
        "связанных элементов. Выберите другой тип или заново откройте исходный RVT.");

  // Decides whether a copy would land on the chosen level by itself. If the template's level plus
  // its base offset already gives `b`, the copy stays on that level: with a level at 10 ft, offset
  // 0 and `b` = 10, a constraint is needed only when that level is not the chosen one. Otherwise
  // the level is looked up by elevation, and a constraint is needed when the lookup finds a
  // different one, as with two levels close together. `rebind_wall_base` chooses in the same
  // order.
  bool needs_base_constraint = true;
  const Level* template_level =
      template_wall->level ? level_by_id(*this, *template_wall->level) : nullptr;
  const ParamValue* offset = find_param(*template_wall, kWallBaseOffsetParam);
  const auto* offset_value = offset ? std::get_if<ParamValue::Double>(&offset->value) : nullptr;
  if (template_level && offset_value &&
      std::abs(template_level->elevation + offset_value->value - b) <= 1e-6) {
    needs_base_constraint = template_level->id != chosen->id;
  } else {
    needs_base_constraint = native_level_for_elevation(levels, b, 0.05) != chosen;
  }

  std::vector<EditCommand> copies, constraints;
  std::vector<ElementId> ids;
  ElementId predicted = next_temp;
  for (std::size_t i = 0; i + 1 < points_mm.size(); ++i) {
    // The copies do not exist yet. Their ids are predicted from `next_temp`, as the batch does, so
    // the constraints can name them in advance.
    const ElementId id = take_temp_id(*this, predicted);
    const edit::Point p1{points_mm[i][0] / 304.8, points_mm[i][1] / 304.8, b};
    const edit::Point p2{points_mm[i + 1][0] / 304.8, points_mm[i + 1][1] / 304.8, b};
    copies.push_back(edit::CopyWall{template_wall->id, p1, p2, height});
    if (needs_base_constraint)
      constraints.push_back(edit::SetWallBaseConstraint{id, chosen->id, p1, p2});
    if (use_top_level) constraints.push_back(edit::SetWallTopConstraint{id, p1, p2, 0, top_level});
    ids.push_back(id);
  }
  // Constraints follow all the copies because the batch refuses a command on an id it has not yet
  // seen copied.
  for (EditCommand& c : constraints) copies.push_back(std::move(c));
  if (auto done = apply_straight_wall_commands(std::move(copies)); !done)
    return std::unexpected(done.error());
  return ids;
}

// Sets the height of a wall with a free top, in feet. A wall bound to a top level is refused,
// since its height follows from that level.
std::expected<void, std::string> Model::set_wall_height(ElementId wall_id, double height) {
  const Element* wall = element(wall_id);
  if (wall == nullptr) return refuse("Стена отсутствует в проекте.");
  if (wall_top_level_id(*wall)) return refuse("Высоту стены задаёт верхний уровень.");
  auto base_z = confirm_wall_base_elevation(*this, *wall);
  if (!base_z) return std::unexpected(base_z.error());
  // Compared in single precision, where a small height can vanish at a large elevation: at 100000
  // ft neighbouring floats are about 0.008 ft apart, so a height of 0.003 rounds away and is
  // refused. Negative and NaN heights fail the same test.
  const float top32 = static_cast<float>(*base_z + height), base32 = static_cast<float>(*base_z);
  if (!std::isfinite(top32) || !(top32 > base32))
    return refuse("Введите положительную высоту, различимую на этой отметке.");
  if (auto ok = straight_wall_for_edit(*this, wall_id); !ok) return std::unexpected(ok.error());
  const WallLine& line = *wall->wall_line;
  // Both ends go to the confirmed base elevation instead of the z stored in the axis line, so only
  // the height is meant to change.
  return apply_edit(edit::ModifyWall{wall_id,
                                     {line.start[0], line.start[1], *base_z},
                                     {line.end[0], line.end[1], *base_z},
                                     height});
}

// The command carries absolute end points, not the offset: a level at 10 ft with offset -0.5 puts
// both ends at 9.5. The plan position is kept.
std::expected<void, std::string> Model::set_wall_base_offset(ElementId wall_id, double offset) {
  const Element* wall = element(wall_id);
  if (wall == nullptr) return refuse("Стена отсутствует в проекте.");
  const Level* level = wall->level ? level_by_id(*this, *wall->level) : nullptr;
  if (level == nullptr) return refuse("Не найден уровень основания стены.");
  if (!wall->wall_line) return refuse("Для этой операции нужна прямая стена.");
  const double z = level->elevation + offset;
  const WallLine& line = *wall->wall_line;
  return apply_edit(edit::SetWallBaseOffset{
      wall_id, {line.start[0], line.start[1], z}, {line.end[0], line.end[1], z}});
}

}  // namespace dorvek
