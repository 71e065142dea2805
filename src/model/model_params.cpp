/*
 * Answers questions about parameters and types by laying the model's own project_params and
 * param_overrides over the geometry catalogue. The lookups param_def and param_bindings join the
 * two sources, and the list builders work on top of them. type_parameter_list gathers a type's
 * rows in order of precedence, drawing on type_compound for the layers, and duplicate_type freezes
 * that result under a new id. The two functions that change the model take ids from counters that
 * run downwards and raise its revision.
 */
#include "src/model/model_params.hpp"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/model_quantities.hpp"

namespace dorvek {
namespace {

// __extension__ keeps GCC and Clang from warning about the non-standard 128-bit type in pedantic
// builds.
__extension__ typedef unsigned __int128 U128;

const quelmar::ModelGeometry& catalog_of(const Model& model) {
  // Static, so the reference returned for a model without geometry stays valid and callers can
  // search it without a null check.
  static const quelmar::ModelGeometry empty;
  return model.catalog.geometry ? *model.catalog.geometry : empty;
}

ParamValue text_value(std::string text = {}) {
  return ParamValue{ParamValue::Text{std::move(text)}};
}

struct FixedTypeParam {
  std::int64_t id;
  bool integer;
};
// Present on every type, added last when nothing earlier gave them.
constexpr FixedTypeParam kFixedTypeParams[] = {
    {-1140422, false}, {-1010109, false}, {-1010108, false}, {-1010105, false},
    {-1010104, false}, {-1010103, false}, {-1001205, false}, {-1001405, false},
    {-1001206, false}, {-1019013, true},  {-1019015, false}, {-1019017, false},
};

constexpr std::int64_t kFunctionParam = -1001006;   // FUNCTION_PARAM
constexpr std::int64_t kWallWidthParam = -1001000;  // WALL_ATTR_WIDTH_PARAM

}  // namespace

// The pointer leads into the model's or the catalogue's own map, so use it before changing either.
// Null means that neither knows the id.
const quelmar::ParamDefMeta* param_def(const Model& model, std::int64_t param) {
  if (const auto it = model.project_params.defs.find(param); it != model.project_params.defs.end())
    return &it->second;
  const auto& defs = catalog_of(model).param_defs;
  const auto it = defs.find(param);
  return it == defs.end() ? nullptr : &it->second;
}

ParamValue param_default_value(const Model& model, std::int64_t param) {
  // Stays empty when neither source knows the parameter, which ends in the empty text below.
  std::string spec;
  if (const auto* def = param_def(model, param)) {
    spec = def->spec_type_id;
  } else if (const auto it = catalog_of(model).param_spec.find(param);
             it != catalog_of(model).param_spec.end()) {
    spec = it->second;
  }
  // A case-sensitive substring search with the integer words first: a spec holding words from both
  // lists gives Int 0, while "aec:length-2.0.0" matches only "length" and gives Double 0.
  for (std::string_view word : {"bool", "yesno", "int"})
    if (spec.find(word) != std::string::npos) return ParamValue{ParamValue::Int{0}};
  for (std::string_view word : {"length", "area", "volume", "angle", "number", "currency"})
    if (spec.find(word) != std::string::npos) return ParamValue{ParamValue::Double{0.0}};
  return text_value();
}

std::vector<quelmar::ParamBindingMeta> param_bindings(const Model& model) {
  // A copy, since the editor's bindings are appended to it. Repeats are kept, so callers that need
  // unique ids filter them.
  std::vector<quelmar::ParamBindingMeta> all = catalog_of(model).param_bindings;
  all.insert(all.end(), model.project_params.bindings.begin(), model.project_params.bindings.end());
  return all;
}

std::vector<std::int64_t> instance_param_ids(const Model& model, std::int64_t category) {
  std::vector<std::int64_t> ids;
  std::unordered_set<std::int64_t> taken;
  for (const auto& binding : param_bindings(model)) {
    if (!binding.is_instance || binding.category_id != category) continue;
    if (!taken.insert(binding.param_id).second) continue;
    const auto* def = param_def(model, binding.param_id);
    // Only a definition marked as not visible hides a parameter; a bound id without a definition
    // is still listed.
    if (def == nullptr || def->user_visible) ids.push_back(binding.param_id);
  }
  return ids;
}

std::vector<std::pair<std::int64_t, quelmar::ParamDefMeta>> parameter_definitions(
    const Model& model) {
  std::set<std::int64_t> bound;
  for (const auto& binding : param_bindings(model)) bound.insert(binding.param_id);
  // The editor's ids count as bound even when they have no category.
  for (const auto& [id, def] : model.project_params.defs) bound.insert(id);
  std::vector<std::pair<std::int64_t, quelmar::ParamDefMeta>> out;
  // Held types add no parameter definitions: the catalogue's own are all.
  for (const auto& [id, def] : catalog_of(model).param_defs) {
    // A family's local definition is listed only if something binds it.
    if (!bound.contains(id) && def.type_id.starts_with("revit.local.family:")) continue;
    if (trim_unicode_whitespace(def.caption).empty() || !def.user_visible) continue;
    out.emplace_back(id, def);
  }
  // The editor's definitions skip the filters above, so one with a blank caption is listed too.
  for (const auto& [id, def] : model.project_params.defs) out.emplace_back(id, def);
  // Stable, so among equal captions the document's definitions stay ahead of the editor's.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.second.caption < b.second.caption;
  });
  return out;
}

std::int64_t add_project_parameter(Model& model, std::string_view caption, std::int64_t group,
                                   std::string_view spec_type,
                                   std::span<const std::int64_t> categories, bool instance,
                                   std::string_view description) {
  const std::int64_t id = model.project_params.next_id;
  model.project_params.next_id = id - 1;
  // The 128-bit FNV-1a offset basis and prime, as in element_global_id; the multiplication wraps
  // modulo 2^128.
  U128 hash = (static_cast<U128>(0x6c62272e07bb0142ULL) << 64) | 0x62b821756295c58dULL;
  const U128 prime = (static_cast<U128>(0x0000000001000000ULL) << 64) | 0x000000000000013BULL;
  auto feed = [&](std::uint8_t byte) {
    hash ^= byte;
    hash *= prime;
  };
  for (const char c : std::string("param:") + std::string(caption))
    feed(static_cast<std::uint8_t>(c));
  // The id goes in low byte first, whatever the machine's byte order, so parameters sharing a
  // caption still hash different input. For -50000001 the bytes are 7F 0F 05 FD FF FF FF FF.
  for (int i = 0; i < 8; ++i)
    feed(static_cast<std::uint8_t>(static_cast<std::uint64_t>(id) >> (8 * i)));
  quelmar::ParamDefMeta def;
  def.caption = std::string(caption);
  def.group_id = group;
  def.spec_type_id = std::string(spec_type);
  def.type_id =
      "revit.local.shared:" +
      ifc_global_id_text(static_cast<std::uint64_t>(hash), static_cast<std::uint64_t>(hash >> 64)) +
      "-1.0.0";
  def.description = std::string(description);
  def.read_only = false;
  def.user_visible = true;
  model.project_params.defs.insert_or_assign(id, std::move(def));
  // Without categories the definition stands unbound, yet parameter_definitions still lists it.
  for (const std::int64_t category : categories)
    model.project_params.bindings.push_back({id, category, instance});
  ++model.revision;
  return id;
}

std::optional<quelmar::CompoundTypeInfo> type_compound(const Model& model, ElementId type) {
  const quelmar::ModelGeometry& catalog = catalog_of(model);
  if (const auto dup = model.project_params.duplicated_types.find(type);
      dup != model.project_params.duplicated_types.end()) {
    // A duplicate's own layers win. Otherwise only the catalogue is asked about its source, and
    // the wall scan below is not reached.
    if (dup->second.compound) return dup->second.compound;
    const auto* source = quelmar::find_compound_type(catalog, dup->second.source_id);
    if (!source) return std::nullopt;
    return *source;
  }
  if (const auto* own = quelmar::find_compound_type(catalog, type)) return *own;
  // The first element of the type with a wall line settles the thickness; later ones are not
  // compared.
  for (const auto& [id, e] : model.elements) {
    if (e.type_id != type || !e.wall_line) continue;
    quelmar::CompoundTypeInfo one_layer;
    one_layer.wall_function = 1;
    one_layer.layers.push_back({e.wall_line->thickness, 1, -1, true});
    return one_layer;
  }
  return std::nullopt;
}

std::vector<std::pair<std::int64_t, ParamValue>> type_parameter_list(const Model& model,
                                                                     ElementId type, bool bound,
                                                                     std::int64_t category) {
  const quelmar::ModelGeometry& catalog = catalog_of(model);
  // A duplicate has no catalogue records under its own id, so they are read from its source, while
  // overrides and layers still go by `type`.
  ElementId source = type;
  if (const auto dup = model.project_params.duplicated_types.find(type);
      dup != model.project_params.duplicated_types.end())
    source = dup->second.source_id;
  std::vector<std::pair<std::int64_t, ParamValue>> rows;
  std::unordered_set<std::int64_t> taken;
  // The first value given for a parameter keeps its place, so the order of the steps below is
  // their precedence. An override replaces the value whichever step brought it.
  auto add = [&](std::int64_t param, ParamValue value) {
    if (!taken.insert(param).second) return;
    if (const auto it = model.param_overrides.find({type, param});
        it != model.param_overrides.end())
      value = it->second;
    rows.emplace_back(param, std::move(value));
  };
  if (const auto* records = quelmar::find_type_params(catalog, source)) {
    for (const auto& [param, raw] : *records) {
      // Text wins over an element id, and that over numbers. An integer counts only when the real
      // is zero: 3 with 0 gives Int 3, 3 with 2.5 gives Double 2.5, and two zeros give Double 0.
      if (raw.text)
        add(param, text_value(*raw.text));
      else if (raw.elem)
        add(param, ParamValue{ParamValue::Id{*raw.elem}});
      else if (raw.int_value != 0 && raw.real == 0)
        add(param, ParamValue{ParamValue::Int{raw.int_value}});
      else
        add(param, ParamValue{ParamValue::Double{raw.real}});
    }
  }
  if (const quelmar::ElementInfo* info = quelmar::find_info(catalog, source))
    for (const auto& [param, value] : info->params) add(param, value);
  if (const auto compound = type_compound(model, type)) {
    if (compound->wall_function)
      add(kFunctionParam, ParamValue{ParamValue::Int{*compound->wall_function}});
    // Layers of 0.5 and 0.25 ft give a width of 0.75; a total of practically zero adds no row.
    double width = 0;
    for (const auto& layer : compound->layers) width += layer.width_ft;
    if (width > 0.000001) add(kWallWidthParam, ParamValue{ParamValue::Double{width}});
  }
  // Adds overrides for parameters that no earlier step gave; the others were applied inside add.
  for (const auto& [key, value] : model.param_overrides)
    if (key.first == type) add(key.second, value);
  if (bound) {
    for (const auto& binding : param_bindings(model))
      if (!binding.is_instance && binding.category_id == category)
        add(binding.param_id, param_default_value(model, binding.param_id));
  }
  for (const FixedTypeParam& fixed : kFixedTypeParams)
    add(fixed.id, fixed.integer ? ParamValue{ParamValue::Int{0}} : text_value());
  return rows;
}

std::vector<std::pair<std::int64_t, ParamValue>> type_parameters_of_type(const Model& model,
                                                                         ElementId type) {
  // The first element of the type supplies the category. A type without elements has none, so its
  // bound parameters are left out.
  for (const auto& [id, e] : model.elements)
    if (e.type_id == type)
      return type_parameter_list(model, type, true, element_category_id(model, e));
  return type_parameter_list(model, type, false, 0);
}

ElementId duplicate_type(Model& model, ElementId source, std::string_view name) {
  const ElementId id = model.project_params.next_type_id;
  model.project_params.next_type_id = id - 1;
  const std::string family = model.type_name_of(source).value_or(std::string(tr("Базовая стена")));
  auto compound = type_compound(model, source);
  // The list is a finished copy, so writing overrides during the loop is sound. Every row is
  // stored, so later overrides on the source do not reach the duplicate.
  for (auto& [param, value] : type_parameter_list(model, source, false, 0))
    model.param_overrides.insert_or_assign({id, param}, std::move(value));
  // Keeping the layers here lets a duplicate of a duplicate find them, as type_compound looks up a
  // source only in the catalogue.
  model.project_params.duplicated_types.insert_or_assign(
      id, DuplicatedType{source, std::string(name), family, std::move(compound)});
  model.renamed[id] = std::string(name);
  ++model.revision;
  return id;
}

}  // namespace dorvek
