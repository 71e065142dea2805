#pragma once

// The analysis panel's pieces as the panel's files share them: the requests
// one frame's widgets record, the tabs and rows that record them, and the
// small widgets several rows draw. The panel applies the requests after the
// whole panel is drawn, so that no row acts on a cloud while another row of
// the same frame still reads it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/point_cloud/deviation/cloud_audit.hpp"
#include "src/view3d/section_box_ops.hpp"

namespace dorvek {

struct CloudPanelRequests {
  bool insert_cloud = false;
  bool overlay = false;
  bool heat_map = false;
  bool frame_survey = false;
  bool restore_colors = false;
  // Categories kept visible over the clouds; an empty list keeps all.
  std::optional<std::vector<std::string>> category_filter;
  bool open_visibility_dialog = false;
  bool toggle_white_faces = false;
  bool section_on_at_start = false;
  // A preset, or none inside for switching the section box off.
  std::optional<std::optional<SectionPreset>> section_preset;
  bool custom_plane_changed = false;
  bool clear_map = false;
  std::optional<AuditRequest> audit;
  bool transform_edited = false;
  std::optional<std::size_t> zoom_to_cloud, bounds_to_cloud, remove_cloud;
  std::optional<std::size_t> center_cloud, align_cloud, reset_cloud, two_point_cloud,
      object_json_cloud, check_rmse_cloud;
  std::optional<std::string> copy_json;
  // The register's clicked element, and its request to show the largest
  // deviation of an element in one cloud (the cloud's points id).
  std::optional<std::int64_t> select_element;
  std::optional<std::pair<std::uint64_t, std::int64_t>> max_point;
};

// A cloud drawn in the 3D view: switched on, not transparent, with points.
bool cloud_shown(const PointCloud& cloud);

// All three coordinates are finite.
bool finite(const glm::vec3& v);

// An unrotated section box from `lo` to `hi` (scene coordinates).
SectionBox section_box_between(const glm::vec3& lo, const glm::vec3& hi);

// Small shared widgets.
void hover_text(const char* text);
// Continues the row with a button reading `label` when it fits, else
// starts a new row: the panel is narrow and rows of buttons wrap.
void same_line_or_wrap(const std::string& label);
// A caption and a 0-100 % slider on a 0..1 value.
void percent_slider_row(const char* caption, float& value);
// A collapsing section remembered closed by its title; true while open.
bool section_header(const char* title, std::set<std::string>& collapsed);
std::string decimals(double value, int places);
// Draws `body` on a filled frame (240, 243, 245) with a 1-point stroke
// (197, 207, 214), `margin` points inside it.
void framed_group(const std::function<void()>& body, float margin, float rounding);

// The tabs.
void layers_tab_ui(CloudPanelState& state, AppServices& services, CloudPanelRequests& requests);
void sections_tab_ui(CloudPanelState& state, AppServices& services, CloudPanelRequests& requests);
void register_tab_ui(CloudPanelState& state, AppServices& services, CloudPanelRequests& requests);
// The "Шкала отклонений" group of the layers tab.
void deviation_scale_section(CloudPanelState& state, AppServices& services,
                             CloudPanelRequests& requests);
// One card per cloud with its display and placement rows.
void cloud_list_ui(CloudPanelState& state, bool audit_allowed, CloudPanelRequests& requests);

// The effects of the layers and sections tabs, in the panel's order.
void apply_display_requests(CloudPanelState& state, AppServices& services,
                            CloudPanelRequests& requests);
void apply_section_requests(CloudPanelState& state, AppServices& services,
                            const CloudPanelRequests& requests);
void apply_placement_requests(CloudPanelState& state, AppServices& services,
                              CloudPanelRequests& requests);
void apply_register_requests(CloudPanelState& state, AppServices& services,
                             const CloudPanelRequests& requests);

// The audit over every loaded cloud as the panel runs it: the scale and
// distance limit of the panel, the element colours by match when asked.
void run_panel_audit(CloudPanelState& state, AppServices& services,
                     const std::optional<AuditRequest>& request, bool remeasure, bool only_shown);

}  // namespace dorvek
