/*
 * Answers questions about a model as JSON, either with one page of its elements or with a single
 * record in detail. The list walks the elements once, tries the category first, then the level,
 * then the search text, and counts matches outside the page as well. The detailed answer looks an
 * id up among the elements and falls back to other records the model names, whose parameters may
 * come from the file with the session's edits laid over them. Parameters of both kinds pass
 * through one row builder, so a reader meets the same four keys in each row.
 */
#include "src/mcp/model_tools/element_query.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "quelmar/base/units.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/category_labels.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/mcp/model_tools/element_details.hpp"
#include "src/model/edits/project_info_edit.hpp"
#include "src/model/edits/type_change.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model_params.hpp"
#include "src/model/param_text/param_info.hpp"
#include "src/model/param_text/param_value_text.hpp"

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

using quelmar::kMetresPerFoot;
// The one parameter whose value the text search reads.
constexpr std::int64_t kMarkParam = -1001203;
constexpr std::uint64_t kDefaultLimit = 50;
constexpr std::uint64_t kMaxLimit = 500;

// Lengths are held in feet and leave here in metres, so a coordinate of 10 is sent as 3.048.
JsonValue metres_point(const Point3d& feet) {
  JsonArray point;
  for (double v : feet) point.push_back(JsonValue(v * kMetresPerFoot));
  return JsonValue(std::move(point));
}

// A JSON integer that is not negative: an unsigned value as read. Negative
// numbers and numbers with a fraction or exponent (doubles) count as absent.
std::optional<std::uint64_t> non_negative_integer(const JsonValue& arguments,
                                                  std::string_view key) {
  const JsonValue* value = arguments.find(key);
  if (!value || !value->as_u64()) return std::nullopt;
  return *value->as_u64();
}

// A filter that is missing or is not a string gives nullopt and filters nothing. An empty string
// still counts as a filter, though lower_contains finds it in any text.
std::optional<std::string> lowered_filter(const JsonValue& arguments, std::string_view key) {
  const JsonValue* value = arguments.find(key);
  if (!value || !value->as_string()) return std::nullopt;
  return to_lower_unicode(*value->as_string());
}

// Only the text is lowered here. The needle must arrive lowered, as lowered_filter returns it,
// because one with a capital letter would not match.
bool lower_contains(std::string_view text, std::string_view lowered_needle) {
  return to_lower_unicode(text).find(lowered_needle) != std::string::npos;
}

// Without loaded geometry no id counts as a type, and the callers then treat it as a plain record.
bool is_type_record(const Model& model, ElementId id) {
  const quelmar::ModelGeometry* geometry = model.catalog.geometry.get();
  return geometry != nullptr && geometry->types.contains(id);
}

// The parameters of a record that is no element, with the session's edits:
// the project information's values from its own record, a type's as the
// palette lists them, another record's as the file stores them.
std::vector<std::pair<std::int64_t, ParamValue>> record_parameters(const Model& model,
                                                                   ElementId id) {
  // A type leaves before the override loop below, so its values are exactly what
  // type_parameter_list returns.
  if (is_type_record(model, id)) return type_parameter_list(model, id, false, 0);
  // Keyed by parameter id, so an edit replaces the stored value instead of adding a second row,
  // and the result comes out in ascending order.
  std::map<std::int64_t, ParamValue> values;
  if (is_project_info_element(model, id)) {
    // Relies on is_project_info_element being true only when project_info is present, since the
    // pointer is not tested here.
    values = model.project_info->parameters;
  } else if (const quelmar::ModelGeometry* geometry = model.catalog.geometry.get()) {
    if (const quelmar::ElementInfo* info = quelmar::find_info(*geometry, id))
      for (const auto& [param, value] : info->params) values.insert_or_assign(param, value);
  }
  // The overrides are ordered by record id and then parameter id, so all those of one record lie
  // in one run. With keys (7, -3), (7, 12) and (8, -3), id 7 starts at the first and stops at the
  // third. The loop has to follow the file's values, because the later insert wins.
  for (auto it = model.param_overrides.lower_bound({id, INT64_MIN});
       it != model.param_overrides.end() && it->first.first == id; ++it)
    values.insert_or_assign(it->first.second, it->second);
  return {values.begin(), values.end()};
}

// Rows keep the order of the input, and nothing is merged or sorted here.
JsonArray parameter_rows(const Model& model,
                         const std::vector<std::pair<std::int64_t, ParamValue>>& params) {
  JsonArray parameters;
  parameters.reserve(params.size());
  for (const auto& [param, value] : params) {
    JsonObject entry;
    entry.insert("id", JsonValue(param));
    const ParamInfo info = param_info(model, param);
    // The palette's own text, unit-free as the palette shows it, so that an
    // agent's value reads back under the palette's rules.
    std::string display = format_param_value(param, value, info.value_kind, model);
    entry.insert("label", JsonValue(info.caption));
    entry.insert("display", JsonValue(std::move(display)));
    entry.insert("raw", JsonValue(param_raw_text(value)));
    parameters.push_back(JsonValue(std::move(entry)));
  }
  return parameters;
}

// A record the model names that is no element: the element's keys, empty
// where a record has nothing to say, so that one reader reads both.
JsonValue record_details(const Model& model, ElementId id) {
  const bool project = is_project_info_element(model, id);
  // Later sources win for the project's name: first the model's general lookup, then the name held
  // in the project information, then the session's edit of the name parameter. An edit that holds
  // something other than text is passed over, and the earlier name stays.
  std::optional<std::string> name = model.name_of(id);
  if (project && model.project_info->name) name = model.project_info->name;
  if (project)
    if (const auto edited = model.param_overrides.find({id, quelmar::kProjectNameParam});
        edited != model.param_overrides.end())
      if (const auto* text = std::get_if<ParamValue::Text>(&edited->second.value))
        name = text->value;
  JsonObject out;
  out.insert("id", JsonValue(id));
  out.insert("kind", JsonValue(project                     ? "project_information"
                               : is_type_record(model, id) ? "type"
                                                           : "record"));
  out.insert("name", name ? JsonValue(std::move(*name)) : JsonValue(nullptr));
  out.insert("category", JsonValue(nullptr));
  out.insert("family", JsonValue(nullptr));
  out.insert("type", JsonValue(nullptr));
  out.insert("type_id", JsonValue(nullptr));
  // An empty array and not null, because an element's answer has an array under this key too.
  out.insert("compatible_types", JsonValue(JsonArray()));
  out.insert("type_change_reason", JsonValue(nullptr));
  out.insert("wall_grid_lock", JsonValue(nullptr));
  out.insert("level", JsonValue(nullptr));
  out.insert("pinned", JsonValue(model.pinned.contains(id)));
  out.insert("bounds_m", JsonValue(nullptr));
  out.insert("parameters", JsonValue(parameter_rows(model, record_parameters(model, id))));
  return JsonValue(std::move(out));
}

}  // namespace

std::string param_raw_text(const ParamValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ParamValue::Double>) {
          return fmt::format("{:.4f}", v.value);
        } else if constexpr (std::is_same_v<V, ParamValue::Int>) {
          return fmt::format("{}", v.value);
        } else if constexpr (std::is_same_v<V, ParamValue::Text>) {
          return v.value;
        } else {
          // Takes each alternative not named above, so a new kind of ParamValue would be printed
          // as an id until it gets its own branch.
          return fmt::format("#{}", v.value);
        }
      },
      value.value);
}

// The callers here test for a finite corner first and otherwise send null in place of the whole
// box.
JsonValue bounds_m(const Element& element) {
  JsonObject box;
  box.insert("max", metres_point(element.hi));
  box.insert("min", metres_point(element.lo));
  return JsonValue(std::move(box));
}

JsonValue mcp_tool_query_elements(const Model& model, const JsonValue& arguments) {
  const std::optional<std::string> category = lowered_filter(arguments, "category");
  const std::optional<std::string> level_filter = lowered_filter(arguments, "level");
  const std::optional<std::string> search = lowered_filter(arguments, "search");
  // Clamping applies only to a value that was read: 0 becomes 1 and 9000 becomes 500, but -5 or
  // 2.5 counts as absent and gives 50.
  std::uint64_t limit = non_negative_integer(arguments, "limit").value_or(kDefaultLimit);
  limit = std::clamp<std::uint64_t>(limit, 1, kMaxLimit);
  const std::uint64_t offset = non_negative_integer(arguments, "offset").value_or(0);

  // Labels are static texts: their views key the per-call memo.
  std::map<std::string_view, bool> category_memo;
  std::uint64_t total = 0;
  JsonArray entries;
  for (const auto& [id, element] : model.elements) {
    const std::string_view label = category_label_for_ifc_class(element.ifc);
    if (category) {
      // fresh is true only for the first element with a given label, so the text match runs once
      // per label however many elements share it.
      auto [at, fresh] = category_memo.try_emplace(label, false);
      if (fresh) at->second = category_matches_text(label, *category);
      if (!at->second) continue;
    }
    // Names are looked up only when a filter needs them or the element is on
    // the page: the walk visits every element on every call.
    const bool on_page = total >= offset && entries.size() < limit;
    std::optional<std::string> level_name;
    // Looks the level name up on first use and keeps it for this element, since both the filter
    // and the page entry may ask for it. An element without a level yields an empty text, which is
    // remembered as well.
    auto level_text = [&]() -> const std::string& {
      if (!level_name) {
        const Level* level = model.level_of_element(element);
        level_name = level ? model.name_of(level->id).value_or(level->name) : std::string();
      }
      return *level_name;
    };
    // An element without a level has no text to match, so a non-empty filter drops it.
    if (level_filter && !lower_contains(level_text(), *level_filter)) continue;
    std::string type_name, family;
    // Both names stay empty for an element without a type, and the page then shows empty strings
    // where mcp_tool_get_element sends null.
    if (element.type_id && (search || on_page)) {
      type_name = model.name_of(*element.type_id).value_or("");
      family = model.type_name_of(*element.type_id).value_or("");
    }
    if (search) {
      // One hit in any of the texts is enough, but the whole search text must lie within a single
      // one, as it is not split into words. The element's own name and its kMarkParam value are
      // tried only after these three miss.
      bool hit = lower_contains(model.element_label(id), *search) ||
                 lower_contains(type_name, *search) || lower_contains(family, *search);
      if (!hit) {
        if (auto own = model.name_of(id)) hit = lower_contains(*own, *search);
      }
      for (std::size_t i = 0; !hit && i < element.params.size(); ++i) {
        if (element.params[i].first == kMarkParam) {
          hit = lower_contains(param_raw_text(element.params[i].second), *search);
        }
      }
      if (!hit) continue;
    }
    // on_page was worked out before the level and search filters, and still holds here because
    // neither total nor entries has changed since.
    if (on_page) {
      JsonObject entry;
      entry.insert("id", JsonValue(id));
      entry.insert("category", JsonValue(tr(label)));
      entry.insert("family", JsonValue(std::move(family)));
      entry.insert("type", JsonValue(std::move(type_name)));
      entry.insert("level", JsonValue(level_text()));
      // Only the first coordinate of each corner is tested. If either is not finite, the box is
      // sent as null.
      const bool boxed = std::isfinite(element.lo[0]) && std::isfinite(element.hi[0]);
      entry.insert("bounds_m", boxed ? bounds_m(element) : JsonValue(nullptr));
      entries.push_back(JsonValue(std::move(entry)));
    }
    // Until this step total is the index of the current match. With offset 2 and limit 2, matches
    // 0 and 1 are only counted, 2 and 3 become entries, and later ones are only counted again.
    // Leaving the loop once the page is full would make total too small.
    ++total;
  }
  JsonObject out;
  // Counts matches and not all elements, so a caller has reached the end when offset plus returned
  // equals total.
  out.insert("total", JsonValue(total));
  out.insert("offset", JsonValue(offset));
  out.insert("returned", JsonValue(static_cast<std::uint64_t>(entries.size())));
  out.insert("elements", JsonValue(std::move(entries)));
  return JsonValue(std::move(out));
}

// The name lookup comes last and does not need geometry, so a record known only by its name still
// counts. mcp_tool_get_element uses this test to choose between record_details and a failure.
bool model_names_record(const Model& model, ElementId id) {
  if (model.elements.contains(id)) return true;
  if (is_project_info_element(model, id)) return true;
  if (const quelmar::ModelGeometry* geometry = model.catalog.geometry.get()) {
    if (geometry->types.contains(id) || quelmar::find_info(*geometry, id)) return true;
  }
  return model.name_of(id).has_value();
}

ToolOutcome mcp_tool_get_element(const Model& model, ElementId id) {
  const auto found = model.elements.find(id);
  if (found == model.elements.end()) {
    if (model_names_record(model, id)) return record_details(model, id);
    return tool_failure(tr_format("Элемент #{0} не найден в открытой модели.", id));
  }
  const Element& element = found->second;
  // An element's rows come straight from its own params. The merge with param_overrides in
  // record_parameters is only for records that are not elements.
  JsonArray parameters = parameter_rows(model, element.params);

  JsonArray compatible;
  // Stays null while there is another type to change to. Otherwise it holds either the error from
  // compatible_types or the notice that no other type exists.
  JsonValue reason(nullptr);
  const std::vector<ElementId> ids = {id};
  auto types = compatible_types(model, ids);
  if (!types) {
    reason = JsonValue(std::move(types.error()));
  } else {
    bool other = false;
    for (const auto& [type_id, type_name] : *types) {
      JsonObject type;
      type.insert("id", JsonValue(type_id));
      type.insert("name", JsonValue(type_name));
      compatible.push_back(JsonValue(std::move(type)));
      // The current type is listed but is no alternative. For an element of type 5, the list {5}
      // leaves other false and sets the reason, while {5, 9} does not. For an element without a
      // type, any listed type counts.
      if (!element.type_id || type_id != *element.type_id) other = true;
    }
    if (!other) reason = JsonValue(tr("Других совместимых типов в проекте нет."));
  }

  JsonObject out;
  out.insert("id", JsonValue(id));
  out.insert("category", JsonValue(tr(category_label_for_ifc_class(element.ifc))));
  JsonValue family(nullptr), type(nullptr);
  if (element.type_id) {
    if (auto name = model.type_name_of(*element.type_id)) family = JsonValue(std::move(*name));
    if (auto name = model.name_of(*element.type_id)) type = JsonValue(std::move(*name));
  }
  out.insert("family", std::move(family));
  out.insert("type", std::move(type));
  out.insert("type_id", element.type_id ? JsonValue(*element.type_id) : JsonValue(nullptr));
  out.insert("compatible_types", JsonValue(std::move(compatible)));
  out.insert("type_change_reason", std::move(reason));
  const auto lock = model.wall_grid.locks.find(id);
  if (lock != model.wall_grid.locks.end()) {
    JsonObject lock_json;
    lock_json.insert("grid", JsonValue(lock->second.grid));
    lock_json.insert("face", JsonValue(static_cast<std::int64_t>(lock->second.face)));
    // This offset is held in millimetres, unlike the box and axis coordinates in feet, so 250 is
    // sent as 0.25.
    lock_json.insert("offset_m", JsonValue(lock->second.offset_mm / 1000.0));
    lock_json.insert("maintained_by", JsonValue("dorvek"));
    out.insert("wall_grid_lock", JsonValue(std::move(lock_json)));
  } else {
    out.insert("wall_grid_lock", JsonValue(nullptr));
  }
  // A name from name_of takes precedence over the one stored in the level. Without a level the key
  // is null, where the element list sends an empty string.
  const Level* level = model.level_of_element(element);
  out.insert("level", level ? JsonValue(model.name_of(level->id).value_or(level->name))
                            : JsonValue(nullptr));
  out.insert("pinned", JsonValue(model.pinned.contains(id)));
  out.insert("bounds_m", std::isfinite(element.lo[0]) ? bounds_m(element) : JsonValue(nullptr));
  out.insert("parameters", JsonValue(std::move(parameters)));
  // arc_wall and wall_axis_m are left out when they do not apply, whereas the other keys are
  // present with null.
  if (auto arc = arc_wall_geometry_json(model, id)) out.insert("arc_wall", std::move(*arc));
  // A straight wall's stored axis at its base, where joins and snaps meet it.
  if (element.wall_line) {
    JsonObject axis;
    axis.insert("start", metres_point(element.wall_line->start));
    axis.insert("end", metres_point(element.wall_line->end));
    out.insert("wall_axis_m", JsonValue(std::move(axis)));
  }
  return JsonValue(std::move(out));
}

}  // namespace dorvek::mcp
