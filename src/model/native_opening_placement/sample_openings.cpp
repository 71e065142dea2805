/*
 * Turns a picked door or window and a target wall into a plan for placing a copy of the opening,
 * then previews or commits that plan. Planning reads the model through a const reference and runs
 * its checks in order: the sample, the target, then the comparison of the two walls, so the first
 * failed check decides the refusal text. A drafted target, known by its negative id, also brings
 * along the journal commands that must be written before the opening. Preview and placement both
 * start from the same planning function, so a target refused by one is refused by the other. Only
 * placement changes the model, through one native addition.
 */
#include "src/model/native_opening_placement/sample_openings.hpp"

#include <algorithm>
#include <cmath>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/element_build.hpp"
#include "src/model/native_opening_placement/opening_placement_write.hpp"
#include "src/model/records/hosted_insert.hpp"

namespace dorvek {
namespace {

// The Russian text is itself what goes through `tr`, so the wording here has to stay the same as
// the text the translations and the tests look up.
std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

// Shared by the refusals of a drafted target whose wall or history cannot be replayed as one copy
// followed by constraint edits.
constexpr std::string_view kSaveFirst =
    "Для этой новой стены сначала сохраните RVT и откройте его заново. Без сохранения можно "
    "заполнить только последнюю отдельно начерченную нативную стену.";
constexpr std::string_view kStraightTarget =
    "Размещение доступно только в прямой нативной стене без вырезов и связанных элементов.";
// Exclusive lower bound for a drafted target: an id equal to it or below it is refused.
constexpr ElementId kLowestTempId = -1'000'000'000'000;

// Null when the geometry catalogue is not loaded or has no class for the id; the pointer refers
// into the catalogue's map.
const std::string* class_of(const Model& model, ElementId id) {
  if (!model.catalog.geometry) return nullptr;
  const auto found = model.catalog.geometry->classes.find(id);
  return found == model.catalog.geometry->classes.end() ? nullptr : &found->second;
}

// The catalogue holds the wall's record and it does not stand alone.
bool tied_wall(const Model& model, ElementId id) {
  // An isolation flag that is not set counts as tied, so doubt leads to a refusal. A wall with no
  // record at all is not tied, which lets a drafted wall through; saved targets are required to
  // have a record in a separate check.
  const quelmar::ElementInfo* info = catalogue_info(model, id);
  return info && !info->native_wall_isolated.value_or(false);
}

template <class C>
bool is(const EditCommand& command) {
  return std::holds_alternative<C>(command);
}

// These are the only commands allowed to follow the `CopyWall` of a drafted target; a command of
// another kind there makes the plan refuse.
bool constraint_command(const EditCommand& command) {
  return is<edit::SetWallBaseOffset>(command) || is<edit::SetWallBaseConstraint>(command) ||
         is<edit::SetWallTopConstraint>(command);
}

// An entry with the right id but another value type is passed over, so the result is empty both
// for a missing parameter and for one that is not a double.
std::optional<double> double_param(const Element& e, std::int64_t id) {
  for (const auto& [param, value] : e.params)
    if (param == id)
      if (const auto* d = std::get_if<ParamValue::Double>(&value.value)) return d->value;
  return std::nullopt;
}

std::optional<ElementId> id_param(const Element& e, std::int64_t id) {
  for (const auto& [param, value] : e.params)
    if (param == id)
      if (const auto* v = std::get_if<ParamValue::Id>(&value.value)) return v->value;
  return std::nullopt;
}

// The limit itself is accepted, and a difference that is not a number compares false and so counts
// as not near.
bool near(double a, double b) { return std::abs(a - b) <= kTwinWallToleranceFt; }

// The target a translated twin of the sample wall.
bool twin_walls(const Element& s, const Element& t) {
  // An unset type is refused even when both walls lack one, because two empty types would
  // otherwise compare equal.
  if (!s.wall_line || !t.wall_line || !s.type_id || s.type_id != t.type_id) return false;
  const auto base_s = double_param(s, kWallBaseOffsetParam);
  const auto base_t = double_param(t, kWallBaseOffsetParam);
  // A missing base offset refuses the pair, while a missing top offset further down is read as 0.
  // Levels must match exactly.
  if (!base_s || !base_t || !near(*base_s, *base_t) || s.level != t.level) return false;
  // Two walls that both lack this parameter compare equal and pass.
  if (id_param(s, kWallHeightTypeParam) != id_param(t, kWallHeightTypeParam)) return false;
  const auto top_s = double_param(s, kWallTopOffsetParam).value_or(0);
  const auto top_t = double_param(t, kWallTopOffsetParam).value_or(0);
  // Plan position is left free: x and y are compared only as end minus start, while z is compared
  // directly. Walls from (0,0) to (10,0) and from (0,5) to (10,5) both give (10,0) and match;
  // swapping the ends of one gives (-10,0) and does not.
  const WallLine& a = *s.wall_line;
  const WallLine& b = *t.wall_line;
  return near(top_s, top_t) && near(a.start[2], b.start[2]) && near(a.end[2], b.end[2]) &&
         near(b.end[0] - b.start[0], a.end[0] - a.start[0]) &&
         near(b.end[1] - b.start[1], a.end[1] - a.start[1]) && near(a.height, b.height) &&
         near(a.thickness, b.thickness);
}

// How many of the newest undo steps are journal edits, a group of journal
// edits only counting its members, before any other step.
std::size_t newest_journal_steps(const Model& model) {
  // Counting runs from the newest step backwards and stops at the first step that is not a journal
  // edit, at an empty group, or at a group with a member of another kind. A single edit on top of
  // a group of three journal edits gives 4.
  std::size_t n = 0;
  const auto& undo = model.history->undo;
  for (auto step = undo.rbegin(); step != undo.rend(); ++step) {
    if (std::holds_alternative<history::JournalEdit>(step->kind)) {
      ++n;
      continue;
    }
    const auto* group = std::get_if<history::StepGroup>(&step->kind);
    if (!group || group->steps.empty() ||
        !std::all_of(group->steps.begin(), group->steps.end(), [](const UndoStep& s) {
          return std::holds_alternative<history::JournalEdit>(s.kind);
        }))
      break;
    n += group->steps.size();
  }
  return n;
}

// The drafted target's pending commands: its `CopyWall` and the constraint
// commands after it, when nothing else was done since.
std::expected<std::vector<EditCommand>, std::string> drafted_target_commands(const Model& model,
                                                                             ElementId target) {
  // Temporary ids count down, so the id handed out last is `next_temp + 1`: with `next_temp` at -2
  // only -1 is accepted.
  if (!(target > kLowestTempId) || target != model.next_temp + 1) return refuse(kSaveFirst);
  const auto& journal = model.journal;
  // Walks back to the newest copy of either kind. If that is a plain `Copy`, or there is no copy,
  // the target was not drawn last as a wall copy.
  std::size_t at = journal.size();
  while (at > 0 && !is<edit::Copy>(journal[at - 1]) && !is<edit::CopyWall>(journal[at - 1])) --at;
  if (at == 0 || !is<edit::CopyWall>(journal[at - 1])) return refuse(kSaveFirst);
  const std::size_t copy_at = at - 1;
  // For a `CopyWall` the command's element is the wall it was drawn from, not the new wall.
  const ElementId source = command_element(journal[copy_at]);
  if (tied_wall(model, source))
    return refuse(
        "Новая стена унаследовала соединения образца. Начертите её с независимого образца того "
        "же типа.");
  // The source must have a positive id; a wall that was itself drafted cannot serve.
  if (source < 1) return refuse(kSaveFirst);
  // The pending commands are written without the earlier journal, so the source must not carry
  // earlier edits of its own. Earlier `CopyWall` commands are let through because they only name
  // it as their source.
  for (std::size_t i = 0; i < copy_at; ++i)
    if (command_element(journal[i]) == source && !is<edit::CopyWall>(journal[i]))
      return refuse(kSaveFirst);
  for (std::size_t i = copy_at + 1; i < journal.size(); ++i)
    if (command_element(journal[i]) != target || !constraint_command(journal[i]))
      return refuse(kSaveFirst);
  // Each pending command needs its own journal step at the top of the undo history. With a copy
  // and two constraint edits pending, fewer than 3 such steps means something else was done in
  // between.
  if (newest_journal_steps(model) < journal.size() - copy_at) return refuse(kSaveFirst);
  return std::vector<EditCommand>(journal.begin() + static_cast<std::ptrdiff_t>(copy_at),
                                  journal.end());
}

}  // namespace

std::expected<HostedWallCopySource, std::string> check_sample_opening(
    const Model& model, const std::set<ElementId>& selection) {
  bool found = false;
  for (ElementId id : selection) {
    // A picked nested instance stands for its parent, so the class test looks at the parent door
    // or window. Only one level is climbed.
    if (const auto parent = model.record_field_value(id, "m_superInstanceId")) id = *parent;
    const Element* element = model.element(id);
    if (element && is_door_or_window_class(element->ifc)) {
      found = true;
      break;
    }
  }
  if (!found) return refuse("Выберите нативную дверь или окно как образец.");
  // This gets the selection as it was passed in, not the parent id found above; its own refusal is
  // handed on unchanged.
  auto source = hosted_wall_copy_source(model, selection);
  if (!source) return source;
  if (tied_wall(model, source->wall))
    return refuse("Стена образца содержит нативные соединения или другие зависимости.");
  return source;
}

std::expected<SampleOpeningPlan, std::string> plan_openings_from_sample(const Model& model,
                                                                        ElementId opening,
                                                                        ElementId target_wall) {
  auto source = check_sample_opening(model, {opening});
  if (!source) return std::unexpected(std::move(source.error()));
  if (target_wall == source->wall) return refuse("Выберите другую пустую стену для размещения.");
  const Element* target = model.element(target_wall);
  if (!target || !target->wall_line) return refuse("Выберите пустую прямую стену.");
  std::vector<EditCommand> pending;
  // A negative id marks a wall drafted in this session. Its pending list then holds at least the
  // `CopyWall`, so an empty list below means a saved wall.
  if (target_wall < 0) {
    auto commands = drafted_target_commands(model, target_wall);
    if (!commands) return std::unexpected(std::move(commands.error()));
    pending = std::move(*commands);
  }
  if (tied_wall(model, target_wall))
    return refuse("Выберите отдельную стену без нативных соединений и других зависимостей.");
  // Only a saved wall is checked against the catalogue: it must have a wall class, a record with
  // an axis, and no cutout.
  if (pending.empty()) {
    const quelmar::ElementInfo* info = catalogue_info(model, target_wall);
    const std::string* cls = class_of(model, target_wall);
    const bool wall_class = cls && (*cls == "SWall" || *cls == "VWall");
    if (!wall_class || !info || !info->wall_axis || info->native_wall_has_cutout)
      return refuse(kStraightTarget);
  }
  // Looks for elements hosted by the target, for drafted and saved walls alike, since a hosted
  // element need not show up as a cutout.
  for (const auto& [id, element] : model.elements)
    if (model.record_field_value(id, "m_hostId") == target_wall) return refuse(kStraightTarget);
  if (model.pinned.contains(target_wall) || model.is_group_member(target_wall))
    return refuse("Целевая стена закреплена или входит в группу.");
  // A saved target must not have pending edits. Having been the source of a `CopyWall` is no edit
  // of the wall and does not count.
  if (pending.empty())
    for (const EditCommand& command : model.journal)
      if (command_element(command) == target_wall && !is<edit::CopyWall>(command))
        return refuse("Сохраните правки целевой стены и откройте RVT заново перед размещением.");
  const Element* sample = model.element(source->wall);
  if (!sample || !twin_walls(*sample, *target))
    return refuse(
        "Нужна пустая стена того же типа, уровня, длины, направления и высотных привязок, что у "
        "образца.");
  // The offset has no z part, because the twin check has already held the start heights within the
  // tolerance.
  return SampleOpeningPlan{std::move(pending),
                           source->wall,
                           source->opening,
                           source->level_index,
                           target_wall,
                           {target->wall_line->start[0] - sample->wall_line->start[0],
                            target->wall_line->start[1] - sample->wall_line->start[1]}};
}

std::expected<ElementId, std::string> place_openings_from_sample(Model& model, ElementId opening,
                                                                 ElementId target_wall) {
  auto plan = plan_openings_from_sample(model, opening, target_wall);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // Must be read before the plan is moved into the commit.
  const bool drafted = !plan->pending_wall_commands.empty();
  auto ids = model.commit_native_addition(opening_placement_addition(std::move(*plan)));
  if (!ids) return std::unexpected(std::move(ids.error()));
  // The ids come back with the drafted wall first when one was written, so the opening is at index
  // 1 then and at index 0 otherwise.
  const std::size_t at = drafted ? 1 : 0;
  if (ids->size() <= at) return refuse("После размещения не найден новый нативный проём.");
  return (*ids)[at];
}

std::expected<OpeningPreview, std::string> opening_placement_preview(const Model& model,
                                                                     ElementId opening,
                                                                     ElementId target_wall) {
  auto plan = plan_openings_from_sample(model, opening, target_wall);
  if (!plan) return std::unexpected(std::move(plan.error()));
  const Element& wall = *model.element(plan->sample_wall);
  const Element& sample = *model.element(plan->opening);
  const WallLine& line = *wall.wall_line;
  const double ux = line.end[0] - line.start[0], uy = line.end[1] - line.start[1];
  const double length = std::hypot(ux, uy);
  // A sample line of zero length falls back to the x direction instead of dividing by zero.
  const double dx = length > 0 ? ux / length : 1, dy = length > 0 ? uy / length : 0;
  const double cx = (sample.lo[0] + sample.hi[0]) / 2, cy = (sample.lo[1] + sample.hi[1]) / 2;
  // Distance along the sample axis from its start to the box centre, which drops the sideways
  // part. On a wall from (0,0) along x, a box from x 2 to 5 gives 3.5; with an offset of (0,5) the
  // preview stands at 3.5 ft, 5 ft before conversion.
  const double t = (cx - line.start[0]) * dx + (cy - line.start[1]) * dy;
  using quelmar::kMillimetresPerFoot;
  // Extent of the axis-aligned box projected on the wall's direction. For a wall along x it is
  // just the x size; on a slanted wall the box's depth adds to it. The result below is kept at 10
  // mm or more.
  const double width = (std::abs(dx) * (sample.hi[0] - sample.lo[0]) +
                        std::abs(dy) * (sample.hi[1] - sample.lo[1])) *
                       kMillimetresPerFoot;
  return OpeningPreview{(plan->offset.dx + line.start[0] + dx * t) * kMillimetresPerFoot,
                        (plan->offset.dy + line.start[1] + dy * t) * kMillimetresPerFoot,
                        std::max(width, 10.0), plan->level_index};
}

}  // namespace dorvek
