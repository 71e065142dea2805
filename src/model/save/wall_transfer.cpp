/*
 * Rebuilds a model made only of plain walls inside a template project of another Revit release, by
 * editing the template's bytes with a journal rather than converting the source. For each source
 * wall it queues a copy of a sample wall found in the template, plus follow-up edits that set
 * level, offsets and texts, and records beside them a plan of what that wall must read back as.
 * The journal is then applied, the touched partitions are checked against the template's records,
 * and the result is opened as a new model and compared with the plans. The first failure returns a
 * message and no bytes. The order of copies, deletes and follow-ups matters, and so does the order
 * of the plans, which are matched to the reread walls by position.
 */
#include "src/model/save/wall_transfer.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/builtin_templates/builtin_templates.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/saved_wall.hpp"
#include "src/model/element_build.hpp"
#include "src/model/model_levels.hpp"
#include "src/model/model_services.hpp"
#include "src/model/save/rewritten_partitions.hpp"
#include "src/model/save/rewritten_records_check.hpp"

namespace dorvek {
namespace {

using Refusal = std::unexpected<std::string>;
namespace op = quelmar::edit_op;

// Takes the place of the caller's `year` when no template bytes are given, so the later release
// check runs against this value.
constexpr std::uint32_t kBuiltinYear = 2026;
constexpr std::int64_t kMarkParam = -1001203;      // ALL_MODEL_MARK
constexpr std::int64_t kCommentsParam = -1010106;  // ALL_MODEL_INSTANCE_COMMENTS
constexpr std::int64_t kProjectNumber = -1006316;  // PROJECT_NUMBER
constexpr std::int64_t kClientName = -1006319;     // CLIENT_NAME
constexpr double kLevelTolerance = 0.01;           // feet, a wall's level by its height
constexpr std::int64_t kMatchUm = 500;             // read back within half a millimetre

struct ProjectTexts {
  std::string name, number, client;
  friend bool operator==(const ProjectTexts&, const ProjectTexts&) = default;
};

// Absent number and client become empty strings, so a project without them compares equal to one
// that holds them empty. Only the name has a fallback: when it is missing or all whitespace, the
// model's own name is used, because the template project is created under this text.
ProjectTexts project_texts(const Model& model) {
  ProjectTexts t{model.name, {}, {}};
  if (model.project_info) {
    t.name = model.project_info->name.value_or("");
    t.number = model.project_info->number.value_or("");
    t.client = model.project_info->client.value_or("");
  }
  if (trim_unicode_whitespace(t.name).empty()) t.name = model.name;
  return t;
}

// Gives nothing for a parameter that is absent, not stored as a double, or not finite. Callers
// therefore choose their own fallback, and no NaN or infinity from a parameter reaches the level
// arithmetic.
std::optional<double> number_param(const Element& e, std::int64_t param) {
  const ParamValue* v = find_param(e, param);
  const auto* d = v ? std::get_if<ParamValue::Double>(&v->value) : nullptr;
  if (d == nullptr || !std::isfinite(d->value)) return std::nullopt;
  return d->value;
}

const Level* level_by_id(std::span<const Level> levels, std::optional<ElementId> id) {
  if (!id) return nullptr;
  for (const Level& l : levels)
    if (l.id == *id) return &l;
  return nullptr;
}

// A wall's own level: its id, else the level at its foot, else the first.
const Level* wall_level(std::span<const Level> levels, const Element& wall) {
  if (const Level* l = level_by_id(levels, wall.level)) return l;
  if (const Level* l = native_level_for_elevation(levels, wall.lo[2], kLevelTolerance)) return l;
  // Null comes back only when there are no levels at all; the transfer refuses the wall in that
  // case.
  return levels.empty() ? nullptr : &levels.front();
}

quelmar::JournalPoint at_height(const Point3d& p, double z) { return {p[0], p[1], z}; }

// One foot is 304,800 micrometres, so a 10 ft wall gives 3,048,000.
std::int64_t micrometres(double feet) { return round_saturating(feet * 304'800.0); }

// What one copy must look like when the written project is read again. Level ids here are the
// template's, not the source model's, and an empty `top_level` means the reread wall must have no
// top level either.
struct PlannedWall {
  SavedWall wall;
  ElementId base_level = 0;
  double base_offset = 0;
  std::optional<ElementId> top_level;
  double top_offset = 0;
};

// Ends and level elevation are compared as stored, in whole millimetres, and texts exactly; only
// base heights and wall height get slack. For example, a height of 3,048,000 matches 3,048,500 but
// not 3,048,501.
bool matches(const SavedWall& a, const SavedWall& b) {
  return a.ends_mm == b.ends_mm && a.level_elevation_mm == b.level_elevation_mm &&
         a.mark == b.mark && a.comments == b.comments &&
         std::llabs(a.base_um[0] - b.base_um[0]) <= kMatchUm &&
         std::llabs(a.base_um[1] - b.base_um[1]) <= kMatchUm &&
         std::llabs(a.height_um - b.height_um) <= kMatchUm;
}

std::string debug_text(const SavedWall& w) {
  return fmt::format(
      "SavedWall {{ ends_mm: [({}, {}), ({}, {})], level_mm: {}, mark: \"{}\", comments: \"{}\", "
      "base_um: [{}, {}], height_um: {} }}",
      w.ends_mm[0][0], w.ends_mm[0][1], w.ends_mm[1][0], w.ends_mm[1][1], w.level_elevation_mm,
      w.mark, w.comments, w.base_um[0], w.base_um[1], w.height_um);
}

template <class T>
std::string optional_text(const std::optional<T>& v) {
  return v ? fmt::format("Some({})", *v) : std::string("None");
}

// The level the prototype's copy stands on before any follow-up: its own
// when its offset already puts it at the target, else the highest level
// not above the target (the higher id on a tie).
const Level* prototype_default_level(std::span<const Level> levels, const Element& prototype,
                                     const Level& target) {
  // With its level at 0 and an offset of 10, a sample already stands at a target of 10, so its own
  // level is returned although it is not the target. The caller sees the differing id and queues a
  // base constraint.
  if (const Level* own = wall_level(levels, prototype)) {
    const std::optional<double> d = number_param(prototype, kWallBaseOffsetParam);
    if (d && std::abs(*d + own->elevation - target.elevation) < 1e-6) return own;
  }
  const Level* best = nullptr;
  for (const Level& l : levels) {
    // Levels up to 0.05 ft above the target still count as not above it. With levels at 10 and
    // 10.04 and a target of 10, the one at 10.04 wins, and the caller then moves the copy to the
    // target explicitly.
    if (l.elevation > target.elevation + 0.05) continue;
    if (best == nullptr || l.elevation > best->elevation ||
        (l.elevation == best->elevation && l.id > best->id))
      best = &l;
  }
  return best;
}

void push(quelmar::EditJournal& journal, quelmar::EditCommand::Op command) {
  quelmar::push_edit_command(journal, quelmar::EditCommand{std::move(command)});
}

}  // namespace

// `year` is the release the supplied template must have. Without template bytes it is ignored and
// the built-in template is used. Source walls are never changed: all edits go into the template's
// bytes.
std::expected<WallTransfer, std::string> transfer_walls_to_template(
    const Model& model, std::optional<std::vector<std::uint8_t>> template_bytes,
    std::uint32_t year) {
  // 1. Nothing but plain straight walls: anything else has no sample to be
  // copied from.
  for (const auto& [id, e] : model.elements)
    if (!e.wall_line || !model.catalog.geometry || !is_plain_box_wall(e, *model.catalog.geometry))
      return Refusal(std::string(
          tr("Перенос стен требует проекта, содержащего только прямые стены без проёмов и "
             "присоединений.")));
  const ProjectTexts texts = project_texts(model);

  // 2. The base: the template named after the project.
  if (!template_bytes) {
    year = kBuiltinYear;
    const auto member = builtin_template_member(year);
    if (!member) return Refusal(tr_format("Некорректный метрический шаблон Revit {0}", year));
    auto bytes = gunzip_template(*member);
    if (!bytes) return Refusal(bytes.error());
    template_bytes = std::move(*bytes);
  }
  auto made = Model::create_from_template(std::move(*template_bytes), texts.name);
  if (!made) return Refusal(made.error());
  const Model& base = made->first;
  // Two conditions share this refusal: the template is not of the expected release, or the source
  // model is already of that release.
  if (base.rvt_version != year || model.rvt_version == year)
    return Refusal(tr_format("Требуется шаблон другой версии, Revit {0}.", year));
  // Collects the distinct types of the template's walls. They serve as samples and are all deleted
  // later, so a template holding any other kind of element is refused instead of losing it.
  std::set<ElementId> wall_types;
  if (base.base)
    for (const auto& [id, e] : *base.base) {
      if (!e.ifc.starts_with("IFCWALL"))
        return Refusal(std::string(
            tr("Для переноса выберите RVT, в котором размещены только стены-образцы.")));
      if (e.type_id) wall_types.insert(*e.type_id);
    }
  std::string type_name;
  std::optional<ElementId> type;
  // Exactly one type is needed, or it would be unclear which sample to copy. A model with no walls
  // copies nothing, so it passes with zero or several types and gets a placeholder type name.
  if (wall_types.size() == 1) {
    type = *wall_types.begin();
    type_name = base.name_of(*type).value_or(base.type_name_of(*type).value_or(""));
  } else if (!model.elements.empty()) {
    return Refusal(std::string(tr("В образце должен быть один размещённый тип стены.")));
  } else {
    type_name = std::string(tr("пустой проект"));
  }

  // 3. The journal: a copy of the prototype per wall, the samples deleted,
  // then each copy's level, offsets and texts.
  quelmar::EditJournal journal, follow_up;
  // Filled in the iteration order of `model.elements`, one entry per wall; the final comparison
  // walks it with a running index.
  std::vector<PlannedWall> planned;
  std::int64_t k = 0;
  for (const auto& [id, wall] : model.elements) {
    // Provisional id of the wall's copy: -1 for the first wall, -2 for the second. Follow-up edits
    // name the copy by it, so exactly one CopyWall must be queued per wall, in this same order.
    const ElementId copy = -(k++ + 1);
    if (!wall.wall_line) return Refusal(std::string(tr("Не получена ось стены")));
    const WallLine& line = *wall.wall_line;
    const Level* source_level = wall_level(model.levels, wall);
    if (source_level == nullptr)
      return Refusal(std::string(tr("Не найден исходный уровень стены")));
    auto target = match_template_level(base.levels, id, tr("уровень основания"), *source_level);
    if (!target) return Refusal(target.error());
    const Element* prototype = nullptr;
    // `type` is set only from a walk over `base.base`, so whenever it holds a value there is a map
    // to look the sample up in.
    if (type)
      if (const auto t = base.draft_wall_templates.find(*type);
          t != base.draft_wall_templates.end())
        if (const auto p = base.base->find(t->second); p != base.base->end())
          prototype = &p->second;
    if (prototype == nullptr)
      return Refusal(
          std::string(tr("В шаблоне не найден прямоугольный образец стены без вырезов.")));
    // When the parameter is missing, the offset is measured from the axis: a line starting at 1.5
    // over a level at 0 gives 1.5. It is then applied to the template's level, so a target at 10
    // puts the bottom at 11.5.
    const double base_offset =
        number_param(wall, kWallBaseOffsetParam).value_or(line.start[2] - source_level->elevation);
    PlannedWall plan;
    plan.base_level = target->id;
    plan.base_offset = base_offset;
    std::optional<Level> target_top;
    if (const std::optional<ElementId> top = wall_top_level_id(wall)) {
      plan.top_offset = number_param(wall, kWallTopOffsetParam).value_or(0.0);
      const Level* source_top = level_by_id(model.levels, *top);
      if (source_top == nullptr)
        return Refusal(
            tr_format("У стены №{0} не найден исходный верхний уровень №{1}.", id, *top));
      auto mapped = match_template_level(base.levels, id, tr("верхний уровень"), *source_top);
      if (!mapped) return Refusal(mapped.error());
      target_top = *mapped;
      plan.top_level = mapped->id;
    }
    const double bottom = target->elevation + base_offset;
    // The copy is first placed at the level itself, without the base offset; a follow-up raises it
    // to `bottom`. The source height is what counts for a wall with no top level.
    push(journal, op::CopyWall{prototype->id, at_height(line.start, target->elevation),
                               at_height(line.end, target->elevation), line.height});
    const Level* standing = prototype_default_level(base.levels, *prototype, *target);
    if (standing == nullptr || standing->id != target->id)
      push(follow_up,
           op::SetWallBaseConstraint{copy, target->id, at_height(line.start, target->elevation),
                                     at_height(line.end, target->elevation)});
    if (base_offset != 0)
      push(follow_up,
           op::SetWallBaseOffset{copy, at_height(line.start, bottom), at_height(line.end, bottom)});
    // Queued after the base level and offset, since its points already lie at the final bottom.
    if (target_top)
      push(follow_up,
           op::SetWallTopConstraint{copy, at_height(line.start, bottom),
                                    at_height(line.end, bottom), target_top->id, plan.top_offset});
    // A copy carries over the sample's mark and comments. An empty source text is therefore
    // written only when the sample has one to clear.
    for (const std::int64_t param : {kMarkParam, kCommentsParam}) {
      const std::string text = param_text(wall, param);
      if (!text.empty())
        push(follow_up, op::SetParam{copy, param, text});
      else if (!param_text(*prototype, param).empty())
        push(follow_up, op::SetParam{copy, param, std::string()});
    }
    auto saved = SavedWall::from_wall(model, wall);
    if (!saved) return Refusal(saved.error());
    plan.wall = std::move(*saved);
    // The source wall supplies the plan's ends and texts, but heights must follow the template's
    // levels, so they are replaced here.
    plan.wall.level_elevation_mm = round_saturating(target->elevation * 304.8);
    plan.wall.base_um = {micrometres(bottom), micrometres(bottom)};
    // With a top level the height comes from the two levels, not from the source line: bottom
    // 11.5, top level 20 and top offset -0.5 give 8 ft, or 2,438,400 micrometres.
    if (target_top)
      plan.wall.height_um = micrometres(target_top->elevation + plan.top_offset - bottom);
    planned.push_back(std::move(plan));
  }
  // The samples go only after every CopyWall, because those commands name a sample as their
  // source. The follow-ups come last and address the copies.
  if (base.base)
    for (const auto& [id, e] : *base.base) push(journal, op::Delete{id});
  for (quelmar::EditCommand& c : follow_up.commands)
    quelmar::push_edit_command(journal, std::move(c));

  // 4. The project's number and client, where the template's differ (its
  // name is the template's own already).
  if (!base.project_info)
    return Refusal(std::string(tr("В целевом проекте отсутствуют сведения о проекте")));
  const std::pair<std::int64_t, std::pair<std::string, std::optional<std::string>>> carried[] = {
      {kProjectNumber, {texts.number, base.project_info->number}},
      {kClientName, {texts.client, base.project_info->client}}};
  // An absent template value counts as empty, so no edit is queued when both sides are blank. An
  // empty source value does clear a number or client that the template carries.
  for (const auto& [param, values] : carried)
    if (values.first != values.second.value_or(""))
      push(journal, op::SetParam{base.project_info->element_id, param, values.first});

  // 5. Written, then read again and compared wall by wall.
  auto base_bytes = base.source.copy();
  if (!base_bytes) return Refusal(base_bytes.error().display());
  std::vector<std::uint8_t> written = std::move(*base_bytes);
  // With no walls, no samples and equal texts there is nothing to apply. The template's bytes then
  // go straight to the reread below.
  if (!journal.commands.empty()) {
    auto report = quelmar::apply_edit_journal(journal, std::move(written));
    if (!report) return Refusal(report.error().display());
    // One rejected command refuses the whole transfer, since a partly applied journal would leave
    // walls short of their plan.
    if (!report->rejected.empty()) return Refusal(quelmar::rejection_lines(report->rejected));
    written = std::move(report->bytes);
    // Every partition the journal rewrote, record by record: the samples
    // gone, the project information and the new walls decoding whole, every
    // other record the template's.
    SavedRecordIntent intent;
    intent.adds_records = true;
    if (base.base)
      for (const auto& [id, e] : *base.base) intent.deleted.insert(static_cast<std::uint64_t>(id));
    intent.edited.insert(static_cast<std::uint64_t>(base.project_info->element_id));
    auto after =
        quelmar::RvtFile::open_shared(quelmar::SharedBytes(written), quelmar::ReadLimits{});
    if (!after) return Refusal(after.error().display());
    if (!base.source_file)
      return Refusal(std::string(tr("Проверка состава выходного RVT не пройдена.")));
    auto streams = rewritten_partition_streams(*after, *base.source_file);
    if (!streams) return Refusal(std::string(tr("Проверка состава выходного RVT не пройдена.")));
    if (auto checked = check_rewritten_records(*after, *base.source_file, *streams, intent);
        !checked)
      return Refusal(std::move(checked.error()));
  }
  auto reread = Model::from_rvt_bytes(written, model.name);
  if (!reread) return Refusal(reread.error());
  const Model& result = reread->first;
  const ProjectTexts result_texts = result.project_info
                                        ? ProjectTexts{result.project_info->name.value_or(""),
                                                       result.project_info->number.value_or(""),
                                                       result.project_info->client.value_or("")}
                                        : ProjectTexts{};
  // The equal count also keeps the index into `planned` within range in the loop below, so this
  // test has to come first.
  if (result.rvt_version != year || result.elements.size() != model.elements.size() ||
      !result.project_info || !(result_texts == texts))
    return Refusal(std::string(tr("Проверка состава выходного RVT не пройдена.")));
  std::size_t n = 0;
  for (const auto& [id, wall] : result.elements) {
    // Pairs walls by position, not by id, because the copies have new ids in the written file.
    // This relies on the copies being iterated in the order they were queued.
    const PlannedWall& plan = planned[n++];
    auto saved = SavedWall::from_wall(result, wall);
    if (!saved) return Refusal(saved.error());
    const std::optional<ElementId> top = wall_top_level_id(wall);
    const double top_offset = wall_top_offset(wall);
    if (top != plan.top_level ||
        (top && !(std::isfinite(top_offset) && std::abs(top_offset - plan.top_offset) <= 1e-9)))
      return Refusal(
          tr_format("После переноса стены №{0} изменились верхний уровень или его смещение.", id));
    // The offset must be present in the reread wall even when the plan says 0; a missing parameter
    // fails the check.
    const std::optional<double> offset = number_param(wall, kWallBaseOffsetParam);
    if (!matches(*saved, plan.wall) || wall.level != plan.base_level || !offset ||
        std::abs(*offset - plan.base_offset) > 1e-9)
      return Refusal(tr_format(
          "Проверка сохранённой стены не пройдена.\n{0}, уровень {1}, смещение {2}\n{3}, уровень "
          "{4}, смещение {5}",
          debug_text(plan.wall), plan.base_level, plan.base_offset, debug_text(*saved),
          optional_text(std::optional<ElementId>(wall.level)), optional_text(offset)));
  }
  return WallTransfer{std::move(written), std::move(type_name)};
}

}  // namespace dorvek
