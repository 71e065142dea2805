/*
 * Carries out an agent's parameter edits and deletions on the open model and answers in JSON.
 * Arguments are checked first, and the change itself goes through the model's apply_edit, so it
 * lands in the undo history. The batch edit, and a deletion that is atomic or a dry run, work on a
 * copy of the model; the copy replaces the model only when every step succeeded and the call is no
 * dry run. The batch calls the single parameter edit for each entry, so both follow the same
 * rules.
 */
#include "src/mcp/model_tools/element_edits.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/schema/builtin_names.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/model_tools/element_query.hpp"
#include "src/mcp/model_tools/model_summary.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/model_params.hpp"
#include "src/model/param_text/param_info.hpp"
#include "src/model/param_text/param_input.hpp"

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

// The refusal text in the batch tool spells out 256, so the two must change together.
constexpr std::size_t kMaxBatchEdits = 256;

// Revit's computed and derived parameters: the file records them, Revit
// recomputes them, so a written value would be wrong at once.
constexpr std::array<std::int64_t, 10> kDerivedParams = {
    -1012829,  // WALL_BOTTOM_EXTENSION_DIST_PARAM
    -1012828,  // WALL_TOP_EXTENSION_DIST_PARAM
    -1012806,  // HOST_VOLUME_COMPUTED
    -1012805,  // HOST_AREA_COMPUTED
    -1019000,  // IFC_GUID
    -1004005,  // CURVE_ELEM_LENGTH
    -1001713,  // RELATED_TO_MASS
    -1001118,  // WALL_BOTTOM_IS_ATTACHED
    -1001117,  // WALL_TOP_IS_ATTACHED
    -1001000,  // WALL_ATTR_WIDTH_PARAM
};

// Reads an integer whether the JSON value holds it as signed or unsigned. A null pointer, a
// fraction, or an unsigned value above INT64_MAX gives none, so 9223372036854775808 is refused
// rather than wrapped to a negative id.
std::optional<std::int64_t> signed_integer(const JsonValue* value) {
  if (!value) return std::nullopt;
  if (const std::int64_t* negative = value->as_i64()) return *negative;
  if (const std::uint64_t* positive = value->as_u64();
      positive && *positive <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(*positive);
  }
  return std::nullopt;
}

// Changes only A to Z. The bytes of Cyrillic letters in UTF-8 lie outside that range, so they pass
// through whole.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Expects text already lowered by ascii_lower, as the comparison is exact.
std::optional<std::int64_t> parameter_alias(std::string_view lowered) {
  struct Alias {
    std::string_view text;
    std::int64_t param;
  };
  static constexpr Alias kAliases[] = {{"mark", -1001203},
                                       {"марка", -1001203},
                                       {"comment", -1010106},
                                       {"comments", -1010106},
                                       {"комментарии", -1010106}};
  for (const Alias& alias : kAliases) {
    if (alias.text == lowered) return alias.param;
  }
  return std::nullopt;
}

// An optional "+" or "-", then ASCII digits only, within the signed range.
std::optional<std::int64_t> decimal_integer(std::string_view text) {
  // from_chars takes no leading plus, so one is removed here; a second one, as in "++5", is
  // refused on the next line.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  const std::string_view digits = text.front() == '-' ? text.substr(1) : text;
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  // Too many digits for 64 bits end in an error code here, not in a wrapped value.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The element's present value of a parameter, if it has one.
const ParamValue* element_param_value(const Model& model, ElementId id, std::int64_t param) {
  // The pointer returned leads into the element's own params, so it must not be kept across an
  // edit.
  const Element* element = model.element(id);
  if (!element) return nullptr;
  for (const auto& [p, value] : element->params)
    if (p == param) return &value;
  return nullptr;
}

// Taken before a run of edits, this height marks where their undo steps begin.
std::uint64_t undo_height(const Model& model) { return model.history->undo.size(); }

JsonValue id_array(std::span<const ElementId> ids) {
  JsonArray out;
  out.reserve(ids.size());
  for (ElementId id : ids) out.push_back(JsonValue(id));
  return JsonValue(std::move(out));
}

// Both flags default to false, which means deleting straight from the open model and keeping
// whatever succeeds.
struct DeleteRequest {
  std::vector<ElementId> ids;
  bool atomic = false;
  bool dry_run = false;
};

// Members in key order, as the decoder meets them; a missing `ids` is named
// only after the others were looked at.
std::expected<DeleteRequest, std::string> read_delete_request(const JsonValue& arguments) {
  const JsonObject* object = arguments.as_object();
  if (!object) return std::unexpected(std::string("expected an object"));
  DeleteRequest request;
  // Tells a missing ids from an empty one: [] is a valid request that deletes nothing.
  bool has_ids = false;
  for (const json::JsonMember& member : *object) {
    if (member.key == "atomic" || member.key == "dry_run") {
      const bool* flag = member.value.as_bool();
      if (!flag) return std::unexpected("`" + member.key + "` must be a boolean");
      (member.key == "atomic" ? request.atomic : request.dry_run) = *flag;
    } else if (member.key == "ids") {
      const JsonArray* ids = member.value.as_array();
      if (!ids) return std::unexpected(std::string("`ids` must be an array"));
      for (std::size_t i = 0; i < ids->size(); ++i) {
        // One bad id refuses the whole request, and as reading ends before any deletion starts,
        // nothing has been removed by then.
        const std::optional<std::int64_t> id = signed_integer(&(*ids)[i]);
        if (!id) {
          return std::unexpected("`ids[" + std::to_string(i) +
                                 "]` must be an integer within the signed 64-bit range");
        }
        request.ids.push_back(*id);
      }
      has_ids = true;
    }
  }
  if (!has_ids) return std::unexpected(std::string("missing field `ids`"));
  return request;
}

}  // namespace

// Read-only if the parameter's definition says so or if it is in the derived list, which also
// covers parameters without a definition.
bool parameter_is_read_only(const Model& model, std::int64_t param) {
  if (const quelmar::ParamDefMeta* def = param_def(model, param); def && def->read_only) {
    return true;
  }
  return std::find(kDerivedParams.begin(), kDerivedParams.end(), param) != kDerivedParams.end();
}

// Whether the parameter is one the document or Revit knows: a built-in
// parameter, one the document defines, or one the element already carries.
// Any other id would be journalled and then block every save, which cannot
// write a value for a parameter nothing defines.
bool parameter_is_known(const Model& model, ElementId id, std::int64_t param) {
  // The range check must come before the cast. Without it 4293957190 would be cut to 32 bits as
  // -1010106 and pass for the comments parameter.
  if (param >= std::numeric_limits<std::int32_t>::min() &&
      param <= std::numeric_limits<std::int32_t>::max() &&
      quelmar::builtin_parameter_name(static_cast<std::int32_t>(param)))
    return true;
  return param_def(model, param) != nullptr || element_param_value(model, id, param) != nullptr;
}

// Checks the form of id, param and value first, then the target, then whether the value suits the
// parameter. The model changes only in apply_edit near the end, so a refusal before that leaves it
// as it was.
ToolOutcome set_element_parameter(Model& model, const JsonValue& arguments) {
  const std::optional<ElementId> id = signed_integer(arguments.find("id"));
  if (!id) return tool_failure(std::string(tr("Требуется числовой id элемента.")));
  const JsonValue* param_value = arguments.find("param");
  std::int64_t param = 0;
  if (param_value && param_value->is_number()) {
    const std::optional<std::int64_t> number = signed_integer(param_value);
    if (!number) return tool_failure(std::string(tr("Некорректный ID параметра.")));
    param = *number;
  } else if (param_value && param_value->as_string()) {
    // Names are tried before digits, so "Mark", "comments" and "-1010106" are all accepted as
    // strings.
    const std::string lowered = ascii_lower(*param_value->as_string());
    std::optional<std::int64_t> resolved = parameter_alias(lowered);
    if (!resolved) resolved = decimal_integer(lowered);
    if (!resolved) return tool_failure(tr_format("Неизвестный параметр: {0}", lowered));
    param = *resolved;
  } else {
    return tool_failure(std::string(tr("Укажите параметр (id, 'mark' или 'comments').")));
  }
  const JsonValue* value = arguments.find("value");
  std::variant<std::int64_t, double, std::string> written;
  // The order settles the stored type: true becomes the integer 1, a whole number in range stays
  // an integer, and only other numbers, such as 2.5, become a double.
  if (value && value->as_bool()) {
    written = std::int64_t{*value->as_bool() ? 1 : 0};
  } else if (const std::optional<std::int64_t> integer = signed_integer(value)) {
    written = *integer;
  } else if (value && value->is_number()) {
    double number = 0;
    value->to_double(number);
    written = number;
  } else if (value && value->as_string()) {
    written = *value->as_string();
  } else {
    return tool_failure(std::string(tr("Укажите новое значение value.")));
  }
  // A value for an id that names nothing used to be accepted and kept where
  // nothing reads it; the agent must hear that its target does not exist.
  if (!model_names_record(model, *id)) {
    return tool_failure(tr_format("Элемент #{0} не найден в открытой модели.", *id));
  }
  if (parameter_is_read_only(model, param)) {
    return tool_failure(tr_format("Параметр {0} доступен только для чтения.", param));
  }
  if (!parameter_is_known(model, *id, param)) {
    return tool_failure(
        tr_format("Параметр {0} не встроен в Revit и не определён в документе: такое значение не "
                  "сохранить.",
                  param));
  }
  // A text for a numeric parameter reads as the palette reads what a user
  // types: "3 м" in a length is 3000 mm, a mark that is no length is refused.
  if (const std::string* text = std::get_if<std::string>(&written)) {
    // Parsing needs the present value to know what type to aim for. When the element has no value
    // for this parameter, or has a text, the string is kept as given.
    if (const ParamValue* current = element_param_value(model, *id, param);
        current && !std::holds_alternative<ParamValue::Text>(current->value)) {
      auto parsed = parse_param_input(*text, *current, param_info(model, param).value_kind);
      if (!parsed) return tool_failure(std::move(parsed.error()));
      // The pointer text leads into written, so it must not be used after this assignment.
      written = std::move(*parsed);
    }
  }
  // A yes/no parameter holds 0 or 1; another number would be saved as a
  // value Revit does not show.
  if (param_info(model, param).value_kind == ParamValueKind::YesNo) {
    // This runs after the palette parsing, so it judges the converted value. Only the integer form
    // passes: a double or a leftover string is refused along with numbers such as 2.
    const std::int64_t* flag = std::get_if<std::int64_t>(&written);
    if (flag == nullptr || (*flag != 0 && *flag != 1))
      return tool_failure(
          tr_format("Параметр {0} принимает только «Да» (1) или «Нет» (0).", param));
  }
  if (auto applied = model.apply_edit(edit::SetParam{*id, param, std::move(written)}); !applied) {
    return tool_failure(std::move(applied.error()));
  }
  JsonObject out;
  out.insert("ok", JsonValue(true));
  out.insert("id", JsonValue(*id));
  out.insert("param", JsonValue(param));
  out.insert("dirty", JsonValue(model_dirty(model)));
  return JsonValue(std::move(out));
}

// All or nothing: the edits run in order on a copy, each seeing the ones before it, and the first
// failure returns with the open model untouched.
ToolOutcome mcp_tool_batch_set_params(Model& model, const JsonValue& arguments) {
  const JsonValue* edits_value = arguments.find("edits");
  const JsonArray* edits = edits_value ? edits_value->as_array() : nullptr;
  if (!edits) return tool_failure(std::string("Expected edits array."));
  if (edits->empty() || edits->size() > kMaxBatchEdits) {
    return tool_failure(std::string("Supply between 1 and 256 parameter edits."));
  }
  Model staged = model;
  const std::uint64_t mark = undo_height(staged);
  for (std::size_t i = 0; i < edits->size(); ++i) {
    auto done = set_element_parameter(staged, (*edits)[i]);
    if (!done) {
      // Edits are numbered from 1 in the message, so a failure at index 0 reads "Edit 1 failed".
      return tool_failure("Edit " + std::to_string(i + 1) + " failed. No changes applied. " +
                          done.error());
    }
  }
  // The steps are grouped on the copy, from the height noted before the first edit, and only then
  // does the copy take the model's place with its history.
  staged.group_addition_steps_since(mark);
  model = std::move(staged);
  JsonObject out;
  out.insert("ok", JsonValue(true));
  out.insert("applied", JsonValue(static_cast<std::uint64_t>(edits->size())));
  // Always empty, since any failed edit has already returned above.
  out.insert("errors", JsonValue(JsonArray()));
  out.insert("model_revision", JsonValue(model.revision));
  return JsonValue(std::move(out));
}

// By default each deletion stands on its own and the accepted ones stay. An atomic request keeps
// all or none, and a dry run keeps none and reports what would go.
ToolOutcome mcp_tool_delete_elements(Model& model, const JsonValue& arguments) {
  auto request = read_delete_request(arguments);
  if (!request) return tool_failure("Invalid deletion request: " + request.error());
  const bool staged = request->atomic || request->dry_run;
  std::optional<Model> copy;
  if (staged) copy.emplace(model);
  // One loop serves every mode: working is the copy for an atomic or dry run and the open model
  // itself otherwise.
  Model& working = staged ? *copy : model;
  const std::uint64_t mark = undo_height(working);
  std::vector<ElementId> accepted, refused;
  std::vector<std::string> reasons;
  for (ElementId id : request->ids) {
    // Deletions run in the order asked for, so each meets the model as the earlier ones left it. A
    // refusal is noted and the loop goes on, which lets the answer list every refusal at once.
    if (auto done = working.apply_edit(edit::Delete{id}); done) {
      accepted.push_back(id);
    } else {
      refused.push_back(id);
      reasons.push_back(std::move(done.error()));
    }
  }
  // Asked after the loop, so the answer comes from the model without the accepted elements. The
  // query is skipped when nothing was refused.
  const auto dependents = refused.empty() ? std::map<ElementId, std::set<ElementId>>{}
                                          : working.dependent_elements(refused);
  JsonArray failures;
  for (std::size_t i = 0; i < refused.size(); ++i) {
    JsonObject failure;
    failure.insert("id", JsonValue(refused[i]));
    failure.insert("reason", JsonValue(reasons[i]));
    const auto found = dependents.find(refused[i]);
    JsonArray ids;
    if (found != dependents.end()) {
      for (ElementId dependent : found->second) ids.push_back(JsonValue(dependent));
    }
    failure.insert("dependent_ids", JsonValue(std::move(ids)));
    failures.push_back(JsonValue(std::move(failure)));
  }
  const bool any_refused = !refused.empty();
  // True when the accepted deletions really stand in the open model: never for a dry run, and for
  // an atomic request only if nothing was refused.
  const bool kept = !request->dry_run && (!request->atomic || !any_refused);
  // Only here does the copy replace the model. A plain request has already edited the model in
  // place, and its undo steps stay separate.
  if (request->atomic && !request->dry_run && !any_refused) {
    working.group_addition_steps_since(mark);
    model = std::move(*copy);
  }
  const bool atomic_refusal = request->atomic && any_refused;
  JsonObject out;
  // For ids 5 and 6 with 6 refused, a plain request gives deleted [5] and skipped [6]. An atomic
  // one gives deleted [] and skipped [5, 6], and a non-atomic dry run gives would_delete [5] and
  // skipped [6].
  out.insert("deleted", kept ? id_array(accepted) : JsonValue(JsonArray()));
  out.insert("skipped", atomic_refusal ? id_array(request->ids) : id_array(refused));
  out.insert("would_delete",
             request->dry_run && !atomic_refusal ? id_array(accepted) : JsonValue(JsonArray()));
  // False as soon as one id is refused, even when others were deleted.
  out.insert("ok", JsonValue(!any_refused));
  out.insert("failures", JsonValue(std::move(failures)));
  out.insert("atomic", JsonValue(request->atomic));
  out.insert("dry_run", JsonValue(request->dry_run));
  // Asks model and not working, so a dry run reports the state of the open model; after an atomic
  // success working has been moved from.
  out.insert("dirty", JsonValue(model_dirty(model)));
  return JsonValue(std::move(out));
}

}  // namespace dorvek::mcp
