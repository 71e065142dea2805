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
// shorter than fourteen values defaults its trailing members. A member given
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

#include "src/json/error.hpp"
#include "src/model/project_data/annotation_vis.hpp"
#include "src/model/project_data/project_info.hpp"
#include "src/model/project_data/project_units.hpp"
#include "src/model/project_data/schedule_config.hpp"
#include "src/model/project_data/view_filters.hpp"

namespace dorvek {

enum class PhaseFilter : std::uint8_t { ShowAll, ShowPreviousAndNew, ShowNewOnly, ShowComplete };

using CustomPhase = std::pair<std::int64_t, std::string>;  // id, name

struct ProModelData {
  // Copied, moved and destroyed out of line: made inline, they were
  // compiled again with every field inlined in each unit that holds the
  // model.
  ProModelData() = default;
  ProModelData(const ProModelData& other);
  ProModelData(ProModelData&& other) noexcept;
  ProModelData& operator=(const ProModelData& other);
  ProModelData& operator=(ProModelData&& other) noexcept;
  ~ProModelData();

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
  // The model categories each view hides, by the view's key text
  // (`view_key_text`), labels in byte order: what the visibility dialog and
  // the hide-category commands set, kept so that a reopened project shows
  // its views as they were left. Left out of the text while empty, so a
  // project that hides nothing writes what it wrote before the member.
  std::map<std::string, std::vector<std::string>> view_categories;
  friend bool operator==(const ProModelData&, const ProModelData&) = default;

  static ProModelData defaults();
};

std::vector<ViewFilterRule> default_view_filters();

// The compact text, as stored and as fed into the fingerprint.
std::string write_pro_model_data(const ProModelData& data);
[[nodiscard]] json::JsonResult<ProModelData> read_pro_model_data(std::string_view text);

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
