/*
 * Places a sample door or window into a target wall in the file's bytes and checks the re-read
 * model afterwards. A wall that was drafted but not yet saved is written first, by replaying its
 * commands, and the opening is then placed into the result. The writer returns the new ids in a
 * fixed order, and the verification picks out wall, opening and nested instances by position, so
 * the two must change together. `opening_placement_addition` binds both to one request.
 */
#include "src/model/native_opening_placement/opening_placement_write.hpp"

#include <cmath>
#include <map>

#include "quelmar/element_index/element_table.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/native_openings/hosted_opening_placement.hpp"
#include "quelmar/native_openings/hosted_wall_copy.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/library_command.hpp"
#include "src/model/element_build.hpp"
#include "src/model/library_refusal.hpp"

namespace dorvek {
namespace {

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

// The drafted target's commands as the library replays them: the wall's
// `CopyWall`, then its constraint commands aimed at the element the journal
// created first (-1).
std::expected<quelmar::EditJournal, std::string> drafted_wall_journal(
    const std::vector<EditCommand>& commands) {
  quelmar::EditJournal journal;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // A copy, because the element id is rewritten below and the plan's commands must stay as they
    // are.
    EditCommand command = commands[i];
    // The first command goes in unchanged, as it creates the wall the others refer to.
    if (i > 0) {
      // One later command of another kind refuses the whole draft, so no wall is written with part
      // of its edits left out.
      const bool constraint = std::holds_alternative<edit::SetWallBaseOffset>(command) ||
                              std::holds_alternative<edit::SetWallBaseConstraint>(command) ||
                              std::holds_alternative<edit::SetWallTopConstraint>(command);
      if (!constraint)
        return std::unexpected(std::string(
            "Для этой новой стены сначала сохраните RVT и откройте его заново. Без сохранения "
            "можно заполнить только последнюю отдельно начерченную нативную стену."));
      // The lambda is compiled for each alternative of `EditCommand`, so a new command type needs
      // an `element` field too.
      std::visit([](auto& c) { c.element = -1; }, command);
    }
    quelmar::push_edit_command(journal, library_command(command));
  }
  return journal;
}

// Takes the first entry with this id that holds a double; an entry of the same id with another
// kind of value is passed over.
std::optional<double> double_param(const Element& e, std::int64_t id) {
  for (const auto& [param, value] : e.params)
    if (param == id)
      if (const auto* d = std::get_if<ParamValue::Double>(&value.value)) return d->value;
  return std::nullopt;
}

// None when the parameter holds no level id. A level without a top offset counts as offset 0.
std::optional<std::pair<ElementId, double>> top_constraint(const Element& e) {
  for (const auto& [param, value] : e.params)
    if (param == kWallHeightTypeParam)
      if (const auto* level = std::get_if<ParamValue::Id>(&value.value))
        return std::pair{level->value, double_param(e, kWallTopOffsetParam).value_or(0)};
  return std::nullopt;
}

// The geometry may differ a little, since it is read back from the written file, but type, level,
// constraints and parameters must be equal. A wall without a line on either side is not the same
// wall.
bool same_wall(const Element& a, const Element& b) {
  if (!a.wall_line || !b.wall_line) return false;
  const WallLine& p = *a.wall_line;
  const WallLine& q = *b.wall_line;
  const double pa[8] = {p.start[0], p.start[1], p.start[2], p.end[0],
                        p.end[1],   p.end[2],   p.height,   p.thickness};
  const double qa[8] = {q.start[0], q.start[1], q.start[2], q.end[0],
                        q.end[1],   q.end[2],   q.height,   q.thickness};
  // A start of 10.0015 against 10.000 passes and 10.003 does not. The comparison is negated so
  // that a NaN on either side also fails.
  for (int k = 0; k < 8; ++k)
    if (!(std::abs(pa[k] - qa[k]) <= 0.002)) return false;
  // Maps make the comparison independent of the order of the parameters; if an id occurs twice,
  // its last value counts.
  const auto params = [](const Element& e) {
    std::map<std::int64_t, ParamValue> out;
    for (const auto& [id, value] : e.params) out.insert_or_assign(id, value);
    return out;
  };
  return a.type_id == b.type_id && a.level == b.level && top_constraint(a) == top_constraint(b) &&
         double_param(a, kWallBaseOffsetParam) == double_param(b, kWallBaseOffsetParam) &&
         params(a) == params(b);
}

}  // namespace

std::expected<NativeAdditionBuild, std::string> write_native_opening_placement(
    const SampleOpeningPlan& plan, const quelmar::SharedBytes& bytes) {
  auto whole = bytes.copy();
  if (!whole) return std::unexpected(whole.error().display());
  std::vector<std::uint8_t> current = std::move(*whole);
  ElementId expected_wall = plan.target_wall;
  const bool drafted = !plan.pending_wall_commands.empty();
  if (drafted) {
    // The id the new wall is expected to get. It must be read before the replay, which creates the
    // wall and takes `current` away by move.
    auto next = quelmar::next_free_element_id_for_bytes(current);
    if (!next) return std::unexpected(next.error().display());
    expected_wall = *next;
    auto journal = drafted_wall_journal(plan.pending_wall_commands);
    if (!journal) return std::unexpected(std::move(journal.error()));
    auto written = quelmar::apply_edit_journal(*journal, std::move(current));
    if (!written) return std::unexpected(written.error().display());
    // The replay can return bytes and still have rejected commands; one rejection is enough to
    // refuse, as the wall would not be the drafted one.
    if (!written->rejected.empty())
      return std::unexpected(tr_format("Не удалось записать начерченную стену: {0}",
                                       quelmar::quoted_refusals(written->rejected)));
    current = std::move(written->bytes);
  }
  // From here on both cases are alike: `current` already contains the target wall, under
  // `expected_wall`.
  auto placed = quelmar::place_hosted_opening(std::move(current), expected_wall, plan.sample_wall,
                                              plan.opening);
  if (!placed)
    return std::unexpected(tr_format("Не удалось разместить нативный проём: {0}",
                                     library_refusal_text(placed.error())));
  // For a drafted wall this also confirms the id predicted before the replay, which is reported
  // below as a new element.
  if (placed->placed.wall_id != expected_wall)
    return refuse("После размещения не подтверждён идентификатор целевой стены.");
  // The order is the drafted wall if there is one, the opening, then the nested pair. A drafted
  // wall 900 with opening 901 and nested 902 and 903 gives {900, 901, 902, 903}; an existing wall
  // is not new and is left out.
  std::vector<ElementId> ids;
  if (drafted) ids.push_back(expected_wall);
  ids.push_back(placed->placed.instance_id);
  if (const auto& pair = placed->placed.nested_components) {
    ids.push_back(pair->first);
    ids.push_back(pair->second);
  }
  return NativeAdditionBuild{quelmar::SharedBytes(std::move(placed->bytes)), std::move(ids)};
}

std::optional<std::string> verify_native_opening_placement(const SampleOpeningPlan& plan,
                                                           const Model& before, const Model& after,
                                                           const std::vector<ElementId>& new_ids) {
  const bool drafted = !plan.pending_wall_commands.empty();
  // Makes sure that the wall's and the opening's positions exist before they are read below.
  if (new_ids.size() < (drafted ? 2u : 1u))
    return std::string(tr("После размещения не найден новый нативный проём."));
  const ElementId new_wall = drafted ? new_ids[0] : plan.target_wall;
  const std::size_t opening_at = drafted ? 1 : 0;
  // The old wall is sought under the plan's id and the written one under `new_wall`. For a drafted
  // wall the two ids may differ, so the walls are compared by content and not by id.
  const auto kept = before.elements.find(plan.target_wall);
  const Element* found = nullptr;
  if (after.base)
    if (const auto at = after.base->find(new_wall); at != after.base->end()) found = &at->second;
  if (!found) return std::string(tr("После размещения не найдена целевая стена."));
  if (kept == before.elements.end() || !same_wall(kept->second, *found))
    return std::string(
        tr("После размещения изменились ось, тип, уровни или свойства целевой стены."));
  // What follows the opening is taken as its nested instances: with {900, 901, 902, 903} and a
  // drafted wall, the opening is 901 and the nested ones are 902 and 903. With nothing after the
  // opening the list is empty.
  HostedOpeningCopyIds ids{
      new_wall, new_ids[opening_at],
      std::vector<ElementId>(new_ids.begin() + static_cast<std::ptrdiff_t>(opening_at) + 1,
                             new_ids.end()),
      new_ids};
  return verify_hosted_opening_copy(plan.offset, plan.opening, before, after, ids);
}

NativeAdditionRequest opening_placement_addition(SampleOpeningPlan plan) {
  NativeAdditionRequest request;
  request.kind = NativeAdditionKind::SampleOpenings;
  // Empty when the target wall is already in the file; otherwise the request names the drafted
  // commands that its build writes.
  request.commands = plan.pending_wall_commands;
  // Both closures hold their own copy of the plan, so build and verification work from the same
  // plan even after the caller's is gone.
  request.build = [plan](const quelmar::SharedBytes& bytes) {
    return write_native_opening_placement(plan, bytes);
  };
  request.verify = [plan](const Model& before, const Model& after,
                          const std::vector<ElementId>& new_ids) {
    return verify_native_opening_placement(plan, before, after, new_ids);
  };
  return request;
}

}  // namespace dorvek
