#pragma once

// The project data record kept beside the editor model: view filters and
// templates, annotation visibility, sheet formats and schedules, category
// colours, schedule settings, global parameters, phase settings, units and
// project information. It travels as compact JSON (the model's own section
// and the snapshot trailer) and feeds the editor-state fingerprint with the
// same text, so the member order below is part of the format.
//
// Reading: every member may be missing and then takes its default, built
// afresh at that moment (translated texts in the current language); an array
// shorter than thirteen values defaults its trailing members. A member given
// as null fails, except `active_phase_id`. Inside the member records there
// are no defaults.
//
// `sheet_formats` and `sheet_schedules` are keyed by the sheet's signed id in
// the one layout and by its unsigned list index in the other; both are held
// as signed 64-bit keys, so both stored forms read (indexes up to 2^63-1) and
// write back in ascending order, identical for the non-negative keys.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/json/document.hpp"
#include "src/model/project_data/annotation_vis.hpp"
#include "src/model/project_data/project_info.hpp"
#include "src/model/project_data/project_units.hpp"
#include "src/model/project_data/schedule_config.hpp"
#include "src/model/project_data/view_filters.hpp"

namespace dorvek {

enum class PhaseFilter : std::uint8_t { ShowAll, ShowPreviousAndNew, ShowNewOnly, ShowComplete };
constexpr auto json_enum(json::Tag<PhaseFilter>) {
  return json::variant_names<PhaseFilter>("ShowAll", "ShowPreviousAndNew", "ShowNewOnly",
                                          "ShowComplete");
}

using CustomPhase = std::pair<std::int64_t, std::string>;  // id, name

struct ProModelData {
  std::vector<ViewFilterRule> filters;
  std::vector<ViewTemplate> custom_templates;
  AnnotationVis annot;
  std::map<std::int64_t, SheetFormat> sheet_formats;
  std::map<std::int64_t, std::optional<std::string>> sheet_schedules;
  std::map<std::string, RgbColor> category_colors;
  std::map<std::string, ScheduleConfig> schedule_configs;
  std::vector<GlobalParam> global_params;
  PhaseFilter phase_filter = PhaseFilter::ShowAll;
  std::optional<std::int64_t> active_phase_id;
  std::vector<CustomPhase> custom_phases;
  ProProjectUnits units;
  ProProjectInfo project_info;
  friend bool operator==(const ProModelData&, const ProModelData&) = default;

  static ProModelData defaults();
};

std::vector<ViewFilterRule> default_view_filters();

namespace project_data_detail {
inline AnnotationVis default_annot() { return {}; }
inline PhaseFilter default_phase_filter() { return PhaseFilter::ShowAll; }
}  // namespace project_data_detail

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
                      field("project_info", &D::project_info).or_else(&ProProjectInfo::defaults));
}

// The compact text, as stored and as fed into the fingerprint.
std::string write_pro_model_data(const ProModelData& data);
json::JsonResult<ProModelData> read_pro_model_data(std::string_view text);

// The working state of the view filter and view template dialog.
struct ViewFilterDialogState {
  std::vector<ViewFilterRule> filters;
  std::vector<ViewTemplate> templates;
  std::string new_name;
  OptionalCategory new_category;
  std::string new_param_label;
  FilterOp new_op = FilterOp::Contains;
  std::string new_value;
  bool new_hide = true;
  RgbColor new_color{220, 38, 38};
  AnnotationVis annot;
  std::string template_name;
  std::string template_description;
  std::optional<std::size_t> selected_filter;
  std::optional<std::size_t> selected_template;
  std::optional<std::size_t> editing_template;
  std::uint8_t tab = 0;
};

ViewFilterDialogState default_view_state();

}  // namespace dorvek
