/*
 * Describes how the project data types map to JSON, as constexpr values that the generic reader
 * and writer pick up by type. A `json_record` lists members in the order they are written, which
 * is also their position in the array form; a `json_enum` lists names by position. Where a member
 * list is not enough, a hand-written codec takes over, either named on the field with `with_codec`
 * or found by type as a `json::Codec` specialization. Descriptions nest, so `ProModelData` draws
 * on those of its members, and a change to one of them changes the stored record.
 */
#pragma once

// The JSON forms of the project data (view filters and templates, annotation
// visibility, sheet and schedule settings, units and global parameters,
// project information, project parameters and duplicated types, the editor's
// length unit), found by argument-dependent lookup through `json::Tag`.
// Kept apart from the records so that a unit that only holds them does not
// parse the codecs; the stored forms are described beside each record.

#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "src/json/codec.hpp"
#include "src/json/record.hpp"
#include "src/json/variant_names.hpp"
#include "src/model/project_data/annotation_vis.hpp"
#include "src/model/project_data/category_label.hpp"
#include "src/model/project_data/editor_state.hpp"
#include "src/model/project_data/material_edits.hpp"
#include "src/model/project_data/pro_model_data.hpp"
#include "src/model/project_data/project_info.hpp"
#include "src/model/project_data/project_param_store.hpp"
#include "src/model/project_data/project_units.hpp"
#include "src/model/project_data/schedule_config.hpp"
#include "src/model/project_data/view_filters.hpp"

namespace dorvek {

// ---- Category labels

struct CategoryLabelCodec {
  // An unknown label is not an error: `Doors` reads as `Прочее`. `out` is a view and owns no
  // characters, so a record that keeps it relies on the label text outliving the record.
  static bool read(json::JsonReader& r, std::string_view& out);
  // Writes the label exactly as held. Labels are brought to their known form on reading only.
  static void write(json::JsonWriter& w, std::string_view v) { w.string(v); }
};

// Applies the label rules to a whole set, so labels that become equal merge: `Walls` and `Roofs`
// leave a single `Прочее`. A rewritten list can therefore be shorter than the one read, and in
// another order.
struct CategorySetCodec {
  static bool read(json::JsonReader& r, CategorySet& out);
  static void write(json::JsonWriter& w, const CategorySet& v);
};

}  // namespace dorvek

// Specialised on the type, so a `category` field needs no `with_codec`. Null is handled by
// `OptionalCodec` and a present label by `CategoryLabelCodec`, which keeps "no category" distinct
// from an unknown label that became `Прочее`.
template <>
struct dorvek::json::Codec<dorvek::OptionalCategory> {
  static bool read(JsonReader& r, OptionalCategory& out) {
    return OptionalCodec<std::string_view, CategoryLabelCodec>::read(r, out);
  }
  static void write(JsonWriter& w, const OptionalCategory& v) {
    OptionalCodec<std::string_view, CategoryLabelCodec>::write(w, v);
  }
};

namespace dorvek {

// ---- Annotation visibility

// A non-finite grid step writes as null, which no longer reads back: the
// enclosing document then fails to read instead of inventing a step.
struct WorkplaneStepCodec {
  // The ordinary number reading, which refuses null; that refusal is what stops a document whose
  // step was written as null.
  static bool read(json::JsonReader& r, double& out) { return json::Codec<double>::read(r, out); }
  static void write(json::JsonWriter& w, double v) { w.number_or_null(v); }
};

// No member has a default, so an `annot` object that is present must be complete: `{"grids":true}`
// fails on `dims`. The default for a missing `annot` belongs to the enclosing record. A new switch
// added here without a default would make existing texts unreadable.
constexpr auto json_record(json::Tag<AnnotationVis>) {
  using json::field;
  return json::record("AnnotationVis", field("grids", &AnnotationVis::grids),
                      field("dims", &AnnotationVis::dims), field("tags", &AnnotationVis::tags),
                      field("texts", &AnnotationVis::texts),
                      field("detail_lines", &AnnotationVis::detail_lines),
                      field("filled_regions", &AnnotationVis::filled_regions),
                      field("revision_clouds", &AnnotationVis::revision_clouds),
                      field("spot_elevations", &AnnotationVis::spot_elevations),
                      field("insulations", &AnnotationVis::insulations),
                      field("north_arrows", &AnnotationVis::north_arrows),
                      field("room_color_scheme", &AnnotationVis::room_color_scheme),
                      field("workplane_step_mm", &AnnotationVis::workplane_step_mm)
                          .with_codec<WorkplaneStepCodec>());
}

// ---- Sheets and schedules

constexpr auto json_enum(json::Tag<SheetFormat>) {
  // The call passes no enumerators, so a name's place in the list is what ties it to a value. Keep
  // the list in step with the enum; the order also appears in the message for an unknown name.
  return json::variant_names<SheetFormat>("A4", "A3", "A2", "A1");
}

// The six members are required in both forms. `sort_col` is unsigned and takes integers only, so
// `-1` and `1.0` are both refused.
constexpr auto json_record(json::Tag<ScheduleConfig>) {
  using json::field;
  return json::record("ScheduleConfig", field("fields", &ScheduleConfig::fields),
                      field("itemize_every_instance", &ScheduleConfig::itemize_every_instance),
                      field("sort_col", &ScheduleConfig::sort_col),
                      field("sort_desc", &ScheduleConfig::sort_desc),
                      field("filter_text", &ScheduleConfig::filter_text),
                      field("show_totals", &ScheduleConfig::show_totals));
}

}  // namespace dorvek

// A column is a bare name such as `"Family"`, or `{"Param":[-1001,"Огнестойкость"]}` when it
// carries a parameter id and name. `{"Mark":null}` is also read and is written back as `"Mark"`. A
// bare `"Param"` fails, because its two values are missing. This mix of forms is why the type has
// a codec and not a list of names.
template <>
struct dorvek::json::Codec<dorvek::ScheduleField> {
  static bool read(JsonReader& r, ScheduleField& out);
  static void write(JsonWriter& w, const ScheduleField& v);
};

namespace dorvek {

// ---- View filters and templates

constexpr auto json_enum(json::Tag<FilterOp>) {
  return json::variant_names<FilterOp>("Contains", "Equals", "NotEquals", "GreaterThan", "LessThan",
                                       "IsEmpty");
}

// The order fixes the array form, where all eight values must be given, including a null for
// `color`. Objects are matched by name, so there the order of the input does not matter.
constexpr auto json_record(json::Tag<ViewFilterRule>) {
  using json::field;
  // `category` may be null but not missing (OptionalCategory is not a
  // std::optional to the record); only `color` may be missing.
  return json::record("ViewFilterRule", field("name", &ViewFilterRule::name),
                      field("enabled", &ViewFilterRule::enabled),
                      field("category", &ViewFilterRule::category),
                      field("param_label", &ViewFilterRule::param_label),
                      field("op", &ViewFilterRule::op), field("value", &ViewFilterRule::value),
                      field("hide", &ViewFilterRule::hide), field("color", &ViewFilterRule::color));
}

constexpr auto json_record(json::Tag<ViewTemplate>) {
  using json::field;
  // `hidden_cats` names its codec on the field, which is what merges repeated and unknown labels.
  // `annot` uses the same description as the record's own member and must be just as complete
  // inside a template.
  return json::record(
      "ViewTemplate", field("name", &ViewTemplate::name),
      field("description", &ViewTemplate::description),
      field("hidden_cats", &ViewTemplate::hidden_cats).with_codec<CategorySetCodec>(),
      field("annot", &ViewTemplate::annot), field("thin_lines", &ViewTemplate::thin_lines));
}

// ---- Units, global parameters, project information

constexpr auto json_record(json::Tag<ProProjectUnits>) {
  using json::field;
  // The five units come together or not at all: a missing `units` takes its defaults as a whole,
  // but an object with only `area_unit` fails on `volume_unit`. `decimals` is held in eight bits,
  // so 256 is refused and not wrapped.
  return json::record("ProProjectUnits", field("area_unit", &ProProjectUnits::area_unit),
                      field("volume_unit", &ProProjectUnits::volume_unit),
                      field("angle_unit", &ProProjectUnits::angle_unit),
                      field("slope_unit", &ProProjectUnits::slope_unit),
                      field("decimals", &ProProjectUnits::decimals));
}

// `value` is text even when it looks like a number: `"3300"` reads and `3300` fails. This keeps a
// value such as `0.000` exactly as it was typed.
constexpr auto json_record(json::Tag<GlobalParam>) {
  using json::field;
  return json::record("GlobalParam", field("name", &GlobalParam::name),
                      field("value", &GlobalParam::value), field("unit", &GlobalParam::unit),
                      field("note", &GlobalParam::note));
}

constexpr auto json_record(json::Tag<ProProjectInfo>) {
  using json::field;
  return json::record(
      "ProProjectInfo", field("org", &ProProjectInfo::org), field("name", &ProProjectInfo::name),
      field("number", &ProProjectInfo::number), field("client", &ProProjectInfo::client),
      field("address", &ProProjectInfo::address), field("status", &ProProjectInfo::status),
      field("date", &ProProjectInfo::date), field("gip", &ProProjectInfo::gip));
}

// ---- Project parameters and duplicated types

// Layer positions [first, last] of the core, "usize" in messages.
struct CoreLayerRangeCodec {
  static bool read(json::JsonReader& r, std::pair<std::uint64_t, std::uint64_t>& out);
  static void write(json::JsonWriter& w, const std::pair<std::uint64_t, std::uint64_t>& v);
};

constexpr auto json_record(json::Tag<DuplicatedType>) {
  using json::field;
  return json::record("DuplicatedType", field("source_id", &DuplicatedType::source_id),
                      field("name", &DuplicatedType::name),
                      field("family_name", &DuplicatedType::family_name),
                      field("compound", &DuplicatedType::compound));
}

// The first three members have no default, while the two for duplicated types may be missing. In
// that case the list is empty and `next_type_id` starts at `kFirstDuplicatedTypeId`, so the first
// duplicate gets an id from the range set aside for them.
constexpr auto json_record(json::Tag<ProjectParamStore>) {
  using json::field;
  using S = ProjectParamStore;
  return json::record("ProjectParamStore", field("defs", &S::defs), field("bindings", &S::bindings),
                      field("next_id", &S::next_id),
                      field("duplicated_types", &S::duplicated_types).or_default(),
                      field("next_type_id", &S::next_type_id).or_value(kFirstDuplicatedTypeId));
}

// ---- The project data record

namespace project_data_detail {
inline AnnotationVis default_annot() { return {}; }
// Looks at the outer map only. A view whose list is empty still counts as an entry, so
// `{"0:1":[]}` is written, not left out.
inline bool no_view_categories(const std::map<std::string, std::vector<std::string>>& views) {
  return views.empty();
}
inline PhaseFilter default_phase_filter() { return PhaseFilter::ShowAll; }
}  // namespace project_data_detail

// The names follow the enumerators one for one, `ShowNewOnly` being third in both. Matching is
// case-sensitive, so `shownewonly` is refused.
constexpr auto json_enum(json::Tag<PhaseFilter>) {
  return json::variant_names<PhaseFilter>("ShowAll", "ShowPreviousAndNew", "ShowNewOnly",
                                          "ShowComplete");
}

// Either member may be missing, so `{}` reads as a record without edits.
constexpr auto json_record(json::Tag<MaterialEdits>) {
  using json::field;
  return json::record("MaterialEdits", field("colours", &MaterialEdits::colours).or_default(),
                      field("created", &MaterialEdits::created).or_default());
}

// Each member has a default, which is what lets `{}` and short arrays read. `or_else` takes a
// function that is called when the member is missing, so translated defaults follow the language
// of that moment; `or_value` suits constants. The explicit null for `active_phase_id` covers short
// arrays too, unlike `color` in a rule. Only `view_categories` can be left out on writing; being
// last, it leaves the positions of the other thirteen unchanged.
constexpr auto json_record(json::Tag<ProModelData>) {
  using json::field;
  using D = ProModelData;
  return json::record("ProModelData", field("filters", &D::filters).or_else(&default_view_filters),
                      field("custom_templates", &D::custom_templates).or_default(),
                      field("annot", &D::annot).or_else(&project_data_detail::default_annot),
                      field("sheet_formats", &D::sheet_formats).or_default(),
                      field("sheet_schedules", &D::sheet_schedules).or_default(),
                      field("category_colors", &D::category_colors).or_default(),
                      field("schedule_configs", &D::schedule_configs).or_default(),
                      field("global_params", &D::global_params).or_else(&default_global_params),
                      field("phase_filter", &D::phase_filter).or_value(PhaseFilter::ShowAll),
                      field("active_phase_id", &D::active_phase_id).or_value(std::nullopt),
                      field("custom_phases", &D::custom_phases).or_default(),
                      field("units", &D::units).or_else(&ProProjectUnits::defaults),
                      field("project_info", &D::project_info).or_else(&ProProjectInfo::defaults),
                      field("view_categories", &D::view_categories)
                          .or_default()
                          .omit_if(&project_data_detail::no_view_categories));
}

// ---- The editor's own state

constexpr auto json_enum(json::Tag<LengthUnit>) {
  // Stored by name, so the position of each name must match its enumerator, as with the other
  // enums here.
  return json::variant_names<LengthUnit>("Mm", "Cm", "M", "Ft");
}

}  // namespace dorvek

// The records are the geometry model's; their JSON form is the editor's, found
// by argument-dependent lookup beside the types.
namespace quelmar {

// A text without `read_only` or `user_visible` describes an editable, visible parameter. The
// second default is true, so it has to be spelled out: an empty bool would hide the parameter.
constexpr auto json_record(dorvek::json::Tag<ParamDefMeta>) {
  using dorvek::json::field;
  return dorvek::json::record("ParamDefMeta", field("caption", &ParamDefMeta::caption),
                              field("group_id", &ParamDefMeta::group_id),
                              field("spec_type_id", &ParamDefMeta::spec_type_id),
                              field("type_id", &ParamDefMeta::type_id),
                              field("description", &ParamDefMeta::description).or_default(),
                              field("read_only", &ParamDefMeta::read_only).or_value(false),
                              field("user_visible", &ParamDefMeta::user_visible).or_value(true));
}

// None of the three members declares a default, so a text that does not say whether a binding is
// per instance is not filled in with a guess.
constexpr auto json_record(dorvek::json::Tag<ParamBindingMeta>) {
  using dorvek::json::field;
  return dorvek::json::record("ParamBindingMeta", field("param_id", &ParamBindingMeta::param_id),
                              field("category_id", &ParamBindingMeta::category_id),
                              field("is_instance", &ParamBindingMeta::is_instance));
}

constexpr auto json_record(dorvek::json::Tag<CompoundLayerInfo>) {
  using dorvek::json::field;
  return dorvek::json::record("CompoundLayerInfo", field("width_ft", &CompoundLayerInfo::width_ft),
                              field("function", &CompoundLayerInfo::function),
                              field("material_id", &CompoundLayerInfo::material_id),
                              field("wraps", &CompoundLayerInfo::wraps));
}

constexpr auto json_record(dorvek::json::Tag<CompoundTypeInfo>) {
  using dorvek::json::field;
  using dorvek::json::OptionalCodec;
  using Range = std::pair<std::uint64_t, std::uint64_t>;
  // `core_layer_range` combines two settings: the wrapped codec accepts null as no range, and
  // `or_value` gives the same result when the member is missing. Naming the codec on the field
  // also brings in `CoreLayerRangeCodec` for the pair itself. A missing `simple_layer_stack` reads
  // as false, while the members before these two declare no default.
  return dorvek::json::record(
      "CompoundTypeInfo", field("wall_function", &CompoundTypeInfo::wall_function),
      field("end_cap", &CompoundTypeInfo::end_cap),
      field("opening_wrapping", &CompoundTypeInfo::opening_wrapping),
      field("layers", &CompoundTypeInfo::layers),
      field("core_layer_range", &CompoundTypeInfo::core_layer_range)
          .with_codec<OptionalCodec<Range, dorvek::CoreLayerRangeCodec>>()
          .or_value(std::nullopt),
      field("simple_layer_stack", &CompoundTypeInfo::simple_layer_stack).or_value(false));
}

}  // namespace quelmar
