/*
 * Turns elements into the rows a property palette shows. collect_element_params gathers one
 * element's rows in numbered steps through a RowCollector that keeps the first value given for a
 * parameter, so stored values go in before computed ones and defaults. For a wall whose
 * constraints are edited in the palette, the result of wall_constraint_context is passed in and
 * replaces the stored constraint values. common_selection_params collects the rows of each
 * selected element without such a context and keeps the parameters they share.
 * cached_selection_params holds that result until one of its keys changes.
 */
#include "src/app/properties/element_params.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_map>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/schema/builtin_names.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/model_params.hpp"
#include "src/model/model_services.hpp"
#include "src/model/param_text/param_value_text.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kBottomExtension = -1012829;
constexpr std::int64_t kTopExtension = -1012828;
constexpr std::int64_t kBottomAttached = -1001118;
constexpr std::int64_t kTopAttached = -1001117;
constexpr std::int64_t kRoomBounding = -1001007;
constexpr std::int64_t kRelatedToMass = -1001713;
constexpr std::int64_t kStructuralSignificant = -1001596;
constexpr std::int64_t kIfcExportAs = -1019014;
constexpr std::int64_t kIfcPredefinedType = -1019016;
// Ids from here down are the editor's own project parameters; they are user
// parameters like the document's positive ids.
constexpr std::int64_t kLowestBuiltinParam = -49999999;
// Ids below this are authored elements, whose walls carry no record the
// palette could constrain.
constexpr ElementId kLowestConstrainedWall = -999999999999;

const quelmar::ElementInfo* element_info(const Model& model, ElementId id) {
  return catalogue_info(model, id);
}

// Scans the list and returns the first entry with this id, or null when the element stores none.
// The pointer leads into element.params, so it is good only while that list is unchanged.
const ParamValue* stored_param(const Element& element, std::int64_t param) {
  for (const auto& [id, value] : element.params)
    if (id == param) return &value;
  return nullptr;
}

std::string row_tooltip(std::int64_t param, const ParamInfo& info) {
  std::string tip = info.caption + "  [" + std::string(param_group_label(info.group)) + " · " +
                    std::string(value_kind_label(info.value_kind)) +
                    "]\nID: " + std::to_string(param);
  // The name lookup takes a 32-bit id. Without the range test a wider id would be cut by the cast
  // and could pick up a foreign name: 4293966191 would turn into -1001105.
  if (param >= INT32_MIN && param <= INT32_MAX) {
    if (const auto name = quelmar::builtin_parameter_name(static_cast<std::int32_t>(param)))
      tip += "\nBuiltInParameter: " + std::string(*name) + " (" + std::to_string(param) + ")";
  }
  if (!info.description.empty()) tip += "\n" + info.description;
  return tip;
}

// Adds rows, the first value of a parameter winning; a value the editor
// overrode replaces the element's own.
struct RowCollector {
  const Element& element;
  const Model& model;
  // Worked out once by the caller and handed to param_read_only for each row, where it locks the
  // height of a wall whose top follows a level.
  bool top_level_bound = false;
  ParamGroups groups;
  // Parameter ids already added, across all groups.
  std::set<std::int64_t> taken;

  void add(std::int64_t param, ParamValue value, bool user_param) {
    // The id is claimed here, so a later step that offers a default for the same parameter changes
    // nothing.
    if (!taken.insert(param).second) return;
    // Overrides are looked up by element and parameter together. One replaces a default as well as
    // a stored value, but it makes no row of its own: a parameter that no step adds stays out of
    // the list.
    if (const auto it = model.param_overrides.find({element.id, param});
        it != model.param_overrides.end())
      value = it->second;
    const ParamInfo info = param_info(model, param);
    ParamRow row;
    row.caption = info.caption;
    row.tooltip = row_tooltip(param, info);
    row.value = std::move(value);
    row.order = static_cast<std::uint64_t>(info.builtin_row);
    row.id = param;
    row.read_only = param_read_only(param, element, model, top_level_bound);
    row.user_param = user_param;
    row.kind = info.value_kind;
    groups[info.group].push_back(std::move(row));
  }
};

ParamValue dbl(double v) { return ParamValue{ParamValue::Double{v}}; }
ParamValue int_(std::int64_t v) { return ParamValue{ParamValue::Int{v}}; }
ParamValue id_(std::int64_t v) { return ParamValue{ParamValue::Id{v}}; }
ParamValue text_(std::string v) { return ParamValue{ParamValue::Text{std::move(v)}}; }

}  // namespace

// The prefix takes in IFCWALLSTANDARDCASE as well as IFCWALL.
bool is_wall(const Element& element) { return element.ifc.starts_with("IFCWALL"); }

std::optional<ElementId> wall_top_level_id(const Element& element, const Model& model) {
  // A stored id settles the matter even when it names no level: with -1 stored the answer is none,
  // and the document record is not asked. Only a missing value or one of another kind leads on to
  // the record.
  if (const ParamValue* stored = stored_param(element, kWallHeightTypeParam)) {
    if (const auto* id = std::get_if<ParamValue::Id>(&stored->value))
      return id->value > 0 ? std::optional(id->value) : std::nullopt;
  }
  if (const quelmar::ElementInfo* info = element_info(model, element.id))
    for (const auto& [field, target] : info->refs)
      if (field == "m_upToLevelId") return target > 0 ? std::optional(target) : std::nullopt;
  return std::nullopt;
}

// The checks run in order and the first that fails gives the message, so a pinned wall in a group
// is reported as pinned.
std::optional<std::string> wall_edit_refusal(const Model& model, const Element& element) {
  if (!element.wall_line) return std::string(tr("Для этой операции нужна прямая стена."));
  // Only ids from 0 up that have a class in the loaded geometry count as native; without geometry
  // each wall is refused here.
  if (element.id < 0 || !model.catalog.geometry ||
      !model.catalog.geometry->classes.contains(element.id))
    return std::string(tr("Параметр доступен для нативной стены Revit."));
  if (model.pinned.contains(element.id)) return std::string(tr("Стена закреплена (PN)."));
  if (model.is_group_member(element.id))
    return std::string(tr("Для этой операции нужна стена без проёмов и группы."));
  // A wall without a catalogue record passes this check, since there is nothing to tell of a
  // cut-out.
  if (const quelmar::ElementInfo* info = element_info(model, element.id);
      info != nullptr && info->native_wall_has_cutout)
    return std::string(tr("Для этой операции нужна прямая стена без вырезов."));
  return std::nullopt;
}

// The label is looked up on each call, so it follows the interface language of that moment.
std::string_view layer_function_label(std::int64_t function) {
  switch (function) {
    case 1: return tr("Структура [1]");
    case 2: return tr("Основа [2]");
    case 3: return tr("Термическая/воздушная прослойка [3]");
    case 4: return tr("Отделка 1 [4]");
    case 5: return tr("Отделка 2 [5]");
    case 100: return tr("Мембранный слой");
    case 200: return tr("Несущий профлист [1]");
    default: return tr("Нет");
  }
}

bool param_read_only(std::int64_t param, const Element& element, const Model& model,
                     bool top_level_bound) {
  // A parameter without a definition goes on to the rules below; a definition that is not
  // read-only does not free it from them either.
  if (const quelmar::ParamDefMeta* def = param_def(model, param); def && def->read_only)
    return true;
  // These ids are locked on elements of every kind, not on walls alone.
  static constexpr std::array<std::int64_t, 10> kComputed{
      kBottomExtension,      kTopExtension,   kHostAreaParam, kHostVolumeParam, kIfcGuidParam,
      kCurveElemLengthParam, kBottomAttached, kTopAttached,   kRelatedToMass,   kWallWidthParam};
  if (std::find(kComputed.begin(), kComputed.end(), param) != kComputed.end()) return true;
  if (param == kWallStructuralUsageParam && is_wall(element)) {
    // Usage opens for editing only when the wall stores a nonzero integer significance. A missing
    // value, a zero or a value of another kind keeps it locked.
    const ParamValue* significant = stored_param(element, kStructuralSignificant);
    const auto* as_int = significant ? std::get_if<ParamValue::Int>(&significant->value) : nullptr;
    if (as_int == nullptr || as_int->value == 0) return true;
  }
  return param == kWallUserHeight && is_wall(element) && top_level_bound;
}

// None means that the palette leaves the constraints as plain rows. A context that carries a
// refusal is a different answer: the wall is of the right kind, but its constraints may not be
// changed now.
std::optional<WallConstraintContext> wall_constraint_context(const Element& element,
                                                             const Model& model) {
  if (!is_wall(element) || element.id < kLowestConstrainedWall) return std::nullopt;
  if (!model.elements.contains(element.id) || !element.wall_line) return std::nullopt;
  // Negative ids have no class in the geometry to check, so they get a context without this test;
  // wall_edit_refusal then refuses them, and the context says why.
  if (element.id >= 0) {
    if (!model.catalog.geometry) return std::nullopt;
    const auto& classes = model.catalog.geometry->classes;
    const auto it = classes.find(element.id);
    if (it == classes.end() || !is_wall_class(it->second)) return std::nullopt;
  }
  WallConstraintContext context;
  context.top_level = wall_top_level_id(element, model);
  // The offset is measured from the top level, so a stored one is left out when the wall has no
  // such level.
  if (context.top_level) {
    if (const ParamValue* offset = stored_param(element, kWallTopOffset))
      if (const auto* d = std::get_if<ParamValue::Double>(&offset->value))
        context.top_offset = d->value;
  }
  context.refusal = wall_edit_refusal(model, element);
  // The general refusal goes before the top level, and the model's own height check is asked only
  // when neither applies.
  if (context.refusal)
    context.height_refusal = context.refusal;
  else if (context.top_level)
    context.height_refusal = std::string(tr("Высоту стены задаёт верхний уровень."));
  else
    context.height_refusal = wall_height_edit_refusal(model, element.id);
  return context;
}

// The unconnected height as the wall's record stores it, else the height of
// its geometry: the two differ where the top is attached to a roof or floor,
// and the row is the parameter, not the geometry.
static double shown_wall_height(const Element& element) {
  // A stored height that is zero, negative, infinite or not a number is passed over. With no wall
  // line to fall back on the result is 0.
  for (const auto& [param, value] : element.params)
    if (param == kWallUserHeight)
      if (const auto* stored = std::get_if<ParamValue::Double>(&value.value);
          stored && std::isfinite(stored->value) && stored->value > 0)
        return stored->value;
  return element.wall_line ? element.wall_line->height : 0.0;
}

// The order of the steps is the order of precedence, because the collector ignores a parameter it
// already has. A wall that stores a comment gets it in step 1, and the empty text of step 5 is
// then dropped. Moving a default ahead of step 1 would hide the stored value.
ParamGroups collect_element_params(const Element& element, const Model& model,
                                   const std::optional<WallConstraintContext>& context) {
  const bool editable = context.has_value();
  const bool wall = is_wall(element);
  RowCollector rows{element, model, wall && wall_top_level_id(element, model).has_value(), {}, {}};

  // 1. Stored values; with a context the constraints come from step 2.
  for (const auto& [param, value] : element.params) {
    // These four have to be skipped, or their stored values would be taken first and the context's
    // values in step 2 would be ignored.
    if (editable && (param == kWallTopOffset || param == kWallBaseConstraintParam ||
                     param == kWallUserHeight || param == kWallHeightTypeParam))
      continue;
    if (param > 0) {
      // Only a definition that says so hides a parameter; a positive id without a definition is
      // still shown.
      if (const quelmar::ParamDefMeta* def = param_def(model, param); def && !def->user_visible)
        continue;
    }
    // Id 5001 is a user parameter and so is -50000000, while -1001105 and -49999999 are built-in.
    rows.add(param, value, param >= 1 || param < kLowestBuiltinParam);
  }
  // Id -1 stands for "none" in the level and phase rows below.
  const ElementId level = element.level.value_or(-1);
  // 2. The constraints the palette edits.
  if (editable) {
    rows.add(kWallBaseConstraintParam, id_(level), false);
    rows.add(kWallHeightTypeParam, id_(context->top_level.value_or(-1)), false);
    rows.add(kWallTopOffset, dbl(context->top_offset.value_or(0.0)), false);
    if (element.wall_line) rows.add(kWallUserHeight, dbl(shown_wall_height(element)), false);
  }
  // 3. What every wall shows.
  if (wall) {
    rows.add(kWallKeyRefParam, int_(0), false);
    if (!editable) {
      rows.add(kWallBaseConstraintParam, id_(level), false);
      rows.add(kWallBaseOffsetParam, dbl(0.0), false);
      rows.add(kWallHeightTypeParam, id_(-1), false);
      double height = 0.0;
      // A wall without a straight line takes its height from its vertical extent: lo[2] = 2 and
      // hi[2] = 12 give 10. An extent that is not positive gives 0.
      if (element.wall_line) {
        height = shown_wall_height(element);
      } else if (element.hi[2] - element.lo[2] > 0) {
        height = element.hi[2] - element.lo[2];
      }
      rows.add(kWallUserHeight, dbl(height), false);
      rows.add(kWallTopOffset, dbl(0.0), false);
    }
    rows.add(kBottomAttached, int_(0), false);
    rows.add(kBottomExtension, dbl(0.0), false);
    rows.add(kTopAttached, int_(0), false);
    rows.add(kTopExtension, dbl(0.0), false);
    rows.add(kRoomBounding, int_(1), false);
    rows.add(kRelatedToMass, int_(0), false);
    rows.add(kWallCrossSectionParam, int_(1), false);
    rows.add(kStructuralSignificant, int_(0), false);
    rows.add(kWallStructuralUsageParam, int_(0), false);
  }
  // 4. Quantities.
  const Quantities quantities = element_quantities(model, element);
  // Each quantity is optional, and one that cannot be worked out gets no row rather than a zero.
  if (quantities.length) rows.add(kCurveElemLengthParam, dbl(*quantities.length), false);
  if (quantities.area) rows.add(kHostAreaParam, dbl(*quantities.area), false);
  if (quantities.volume) rows.add(kHostVolumeParam, dbl(*quantities.volume), false);
  // 5. Identity texts every element shows.
  rows.add(kImageParam, text_(""), false);
  rows.add(kCommentsParam, text_(""), false);
  rows.add(kMarkParam, text_(""), false);
  // 6. Phases.
  const quelmar::ElementInfo* info = element_info(model, element.id);
  // Without a recorded phase the last one in the model's list is shown, and id 1 when the list is
  // empty.
  if (info != nullptr && info->created_phase) {
    rows.add(kPhaseCreatedParam, id_(*info->created_phase), false);
  } else {
    const auto phases = model_phases(model);
    rows.add(kPhaseCreatedParam, id_(phases.empty() ? 1 : phases.back().first), false);
  }
  rows.add(kPhaseDemolishedParam,
           id_(info != nullptr && info->demolished_phase() ? *info->demolished_phase() : -1),
           false);
  // 7. IFC export.
  rows.add(kIfcExportElementParam, int_(0), false);
  rows.add(kIfcExportAs, text_(""), false);
  rows.add(kIfcPredefinedType, text_(""), false);
  rows.add(kIfcGuidParam, text_(element_global_id(model, element.id)), false);
  // 8. Project parameters bound to the category.
  for (const std::int64_t param : instance_param_ids(model, element_category_id(model, element)))
    rows.add(param, param_default_value(model, param), true);
  // 9. A place for the placement rows of a placed element.
  if (!wall && (element.level || element.insert)) rows.groups[kConstraintsGroup];
  // 10. Fixed captions in their row order, then the rest by caption.
  for (auto& [group, list] : rows.groups)
    std::stable_sort(list.begin(), list.end(), [](const ParamRow& a, const ParamRow& b) {
      if (a.order != b.order) return a.order < b.order;
      return a.caption < b.caption;
    });
  // The move is needed: a member of a local object is not moved on return by itself, and the whole
  // map would be copied.
  return std::move(rows.groups);
}

CommonParamGroups common_selection_params(std::span<const ElementId> selection,
                                          const Model& model) {
  std::vector<const Element*> elements;
  for (const ElementId id : selection)
    if (const Element* e = model.element(id)) elements.push_back(e);
  CommonParamGroups common;
  if (elements.empty()) return common;
  // The first element sets the groups, captions and row order of the result. No context is passed
  // here or below, so all walls are read by the same rule, with stored constraints or the defaults
  // of step 3.
  const ParamGroups base = collect_element_params(*elements.front(), model, std::nullopt);
  std::vector<std::unordered_map<std::int64_t, ParamRow>> others;
  others.reserve(elements.size() - 1);
  for (std::size_t i = 1; i < elements.size(); ++i) {
    std::unordered_map<std::int64_t, ParamRow> by_id;
    // The other elements are indexed by parameter id, since only the presence and value of a row
    // matter for them, not its group or place.
    for (auto& [group, list] : collect_element_params(*elements[i], model, std::nullopt))
      for (ParamRow& row : list) by_id.emplace(row.id, std::move(row));
    others.push_back(std::move(by_id));
  }
  for (const auto& [group, list] : base) {
    for (const ParamRow& row : list) {
      // A GUID identifies one element, so it has no place among shared rows.
      if (row.id == kIfcGuidParam) continue;
      bool everywhere = true;
      for (const auto& other : others)
        if (!other.contains(row.id)) {
          everywhere = false;
          break;
        }
      if (!everywhere) continue;
      CommonParamRow out;
      out.caption = row.caption;
      out.tooltip = row.tooltip;
      out.id = row.id;
      out.kind = row.kind;
      out.order = row.order;
      out.first_value = row.value;
      out.read_only = row.read_only;
      // Values are compared as the text the user reads, so two numbers that differ only beyond the
      // shown digits count as equal, and the first element's value stands for both.
      const std::string first_text = format_param_value(row.id, row.value, row.kind, model);
      bool same = true;
      for (const auto& other : others) {
        // The lookup cannot fail, because the row was found in each of the others above.
        const ParamRow& theirs = other.at(row.id);
        // One locked element locks the shared row. The loop therefore runs on after the texts
        // differ and skips only the formatting.
        out.read_only = out.read_only || theirs.read_only;
        if (same && format_param_value(row.id, theirs.value, theirs.kind, model) != first_text)
          same = false;
      }
      if (same) out.value = row.value;
      // The rows of the first element are already sorted, so adding them in turn keeps that order.
      common[group].push_back(std::move(out));
    }
  }
  return common;
}

const CommonParamGroups& cached_selection_params(SharedRowsCache& cache,
                                                 std::span<const ElementId> selection,
                                                 const Model& model) {
  const Language language = current_language();
  // The selection is compared in order: the same ids in another sequence build the rows anew,
  // because first_value belongs to the first element.
  const bool fresh = cache.model == &model && cache.document == model.document_identity &&
                     cache.revision == model.revision && cache.language == language &&
                     std::ranges::equal(cache.selection, selection);
  if (!fresh) {
    // The keys are set only after the rows are built, so a build that throws leaves the old rows
    // with their matching keys.
    cache.rows = common_selection_params(selection, model);
    cache.model = &model;
    cache.document = model.document_identity;
    cache.revision = model.revision;
    cache.language = language;
    cache.selection.assign(selection.begin(), selection.end());
  }
  // The reference leads into the cache, and the next rebuild replaces what it shows.
  return cache.rows;
}

bool param_row_matches_filter(std::string_view filter, std::string_view caption,
                              std::uint8_t group) {
  if (filter.empty()) return true;
  // A match in the caption is enough. Otherwise the group label is tried, so typing a group's name
  // lets all its rows through.
  if (to_lower_unicode(caption).find(filter) != std::string::npos) return true;
  return to_lower_unicode(param_group_label(group)).find(filter) != std::string::npos;
}

}  // namespace dorvek
