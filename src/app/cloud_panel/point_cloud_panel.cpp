// The point-cloud analysis panel and what its requests do: a card per cloud
// (shown or not, framed, removed, coloured) and the deviation map of the
// shown clouds against the model's visible surfaces. While the panel is
// drawn its widgets only record requests; they are carried out after it, so
// that a removal never pulls a cloud from under the loop that draws it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include <imgui.h>

#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/app/cloud_panel/cloud_panel_parts.hpp"
#include "src/i18n/tr.hpp"
#include "src/point_cloud/alignment/cloud_alignment.hpp"
#include "src/point_cloud/cloud_object_json.hpp"
#include "src/point_cloud/deviation/cloud_audit.hpp"
#include "src/point_cloud/deviation/cloud_deviation.hpp"
#include "src/point_cloud/surface/deviation_surface.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

namespace {

std::string rounded(double v) { return decimals(v, 0); }

// Copies the window's unordered ids into the ordered set that the audit is given.
std::set<ElementId> hidden_set(AppServices& services) {
  const std::unordered_set<std::int64_t>& hidden = services.hidden_elements();
  return {hidden.begin(), hidden.end()};
}

}  // namespace

// A cloud at zero opacity counts as not shown even while its visible flag is on.
bool cloud_shown(const PointCloud& c) { return c.visible && c.opacity > 0.0f && !c.points.empty(); }

bool finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The box stores its corners relative to its centre. For lo (0, 0, 0) and hi (4, 2, 6) the centre
// is (2, 1, 3), min is (-2, -1, -3) and max is (2, 1, 3).
SectionBox section_box_between(const glm::vec3& lo, const glm::vec3& hi) {
  SectionBox box;
  box.centre = (lo + hi) * 0.5f;
  box.min = lo - box.centre;
  box.max = hi - box.centre;
  return box;
}

std::string decimals(double v, int places) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

// Refers to the item submitted just before the call. Disabled items show their tip too, and the
// "%s" format keeps percent signs in the text literal.
void hover_text(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", std::string(tr(text)).c_str());
}

// Call it right before a framed widget with this label. It first moves to the current row, then
// measures the room left there, and breaks the line if text plus padding on both sides does not
// fit.
void same_line_or_wrap(const std::string& label) {
  const float width = ImGui::CalcTextSize(label.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
  ImGui::SameLine();
  if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
}

// The value is written back only when the slider moves, so drawing the row does not round it:
// 0.256 shows as 26% and stays 0.256 until the user changes it. The caption serves as ID scope, so
// captions must differ within one parent scope.
void percent_slider_row(const char* caption, float& value) {
  ImGui::PushID(caption);
  ImGui::TextUnformatted(std::string(tr(caption)).c_str());
  int percent = static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 100.0f));
  ImGui::SetNextItemWidth(-1);
  if (ImGui::SliderInt("##percent", &percent, 0, 100, "%d%%")) value = percent / 100.0f;
  ImGui::PopID();
}

// The set holds the closed sections, so a title not yet in it starts open. The stored state is
// forced on ImGui each frame, and a click shows up as a difference that is recorded here.
bool section_header(const char* title, std::set<std::string>& collapsed) {
  const bool was_open = !collapsed.contains(title);
  ImGui::SetNextItemOpen(was_open, ImGuiCond_Always);
  // The part after "###" alone forms the ID, so the header keeps its identity when the translated
  // text changes.
  const std::string label = std::string(tr(title)) + "###" + title;
  const bool open = ImGui::CollapsingHeader(label.c_str());
  if (open != was_open) {
    if (open)
      collapsed.erase(title);
    else
      collapsed.insert(title);
  }
  return open;
}

// The frame's height is known only after the body is laid out, yet the frame must lie beneath it.
// The body is therefore drawn into channel 1 and the frame later into channel 0, which the merge
// puts first. The body must not split this same draw list, since channel splits do not nest.
void framed_group(const std::function<void()>& body, float margin, float rounding) {
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  draw.ChannelsSplit(2);
  draw.ChannelsSetCurrent(1);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float right = start.x + ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorScreenPos({start.x + margin, start.y + margin});
  ImGui::BeginGroup();
  ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x - margin);
  body();
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  // Must directly follow EndGroup, while the last item is still the whole group.
  const ImVec2 end{right, ImGui::GetItemRectMax().y + margin};
  draw.ChannelsSetCurrent(0);
  draw.AddRectFilled(start, {right, end.y}, IM_COL32(240, 243, 245, 255), rounding);
  draw.AddRect(start, {right, end.y}, IM_COL32(197, 207, 214, 255), rounding, 0, 1.0f);
  draw.ChannelsMerge();
  ImGui::SetCursorScreenPos({start.x, end.y});
  // An empty item makes ImGui count the moved cursor position in the window's content size.
  ImGui::Dummy({0, 0});
}

// 1000 free pixels give 250, 430 and 330. At 500, the computed 215 is lifted to 260, which then
// also caps the third value. The 260 floor keeps the width above the fixed 250.
PanelExtent side_panel_width(float free_width) {
  const float w = std::clamp(0.43f * free_width, 260.0f, 460.0f);
  return {250.0f, w, std::min(w, 330.0f)};
}

PanelExtent bottom_sheet_height(float free_height) {
  return {0.28f * free_height, 0.68f * free_height, 0.47f * free_height};
}

// Measures the clouds, then refreshes what depends on the result: element highlighting, per-cloud
// summaries and the status line. Without a model nothing changes, and without a request a default
// one is used.
void run_panel_audit(CloudPanelState& state, AppServices& services,
                     const std::optional<AuditRequest>& request, bool remeasure, bool only_shown) {
  const Model* model = services.model();
  if (!model) return;
  const std::set<ElementId> hidden = hidden_set(services);
  const auto filter = [only_shown](const PointCloud& c) { return !only_shown || cloud_shown(c); };
  const CloudAuditOutcome run = audit_cloud_against_model(
      state.point_clouds, *model, hidden, state.deviation_scale, state.audit_distance_limit,
      request.value_or(AuditRequest{}), remeasure, filter, state.surface);
  View3dState& view = services.view3d_state();
  // Switching the colouring off removes the sets left by an earlier run.
  if (state.color_elements_by_match)
    view.set_highlight_sets(run.confirmed, run.partly_confirmed, run.unconfirmed);
  else
    view.clear_highlight_sets();
  // Only clouds measured against the current surface are summarised again; a different key means
  // their distances belong to another surface.
  if (state.surface)
    for (PointCloud& cloud : state.point_clouds)
      if (cloud.surface == state.surface->key && cloud.deviation_computed)
        (void)compute_deviation_summary(cloud, state.surface->index);
  const std::optional<DeviationAudit>& latest = run.latest;
  // With no audit to report, the highlighting and summaries above are already updated and the
  // status line keeps its text.
  if (!latest) return;
  if (latest->measured > 0)
    services.set_status(tr_format(
        "До поверхности BIM измерено {0} точек рабочей выборки. В пределах {1} мм — {2}% точек в "
        "области расчёта.",
        latest->measured, rounded(latest->first_threshold), rounded(latest->band0_percent)));
  else
    services.set_status(std::string(
        tr("Аудит BIM ↔ облако: нет точек с измеримым расстоянием до видимой поверхности.")));
}

// Hidden clouds are skipped, so positions in the result do not match indices in point_clouds.
std::vector<ModelBox> shown_cloud_boxes(const CloudPanelState& state) {
  std::vector<ModelBox> out;
  for (const PointCloud& c : state.point_clouds) {
    if (!cloud_shown(c)) continue;
    const CloudBounds b = c.world_bounds(c.transform);
    out.push_back({b.min, b.max});
  }
  return out;
}

void zoom_to_cloud(CloudPanelState& state, AppServices& services, std::size_t index) {
  const std::vector<PointCloud>& point_clouds = state.point_clouds;
  if (index >= point_clouds.size()) return;
  const View3dState& view3d_state = services.view3d_state();
  const CloudBounds b = point_clouds[index].world_bounds(point_clouds[index].transform);
  const glm::vec3 lo = view3d_state.to_scene(b.min);
  const glm::vec3 hi = view3d_state.to_scene(b.max);
  const glm::vec3 centre = (lo + hi) * 0.5f;
  const float diagonal = glm::length(hi - lo);
  // Checked before the camera is touched, so a NaN or infinite bound leaves the view as it was.
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z) ||
      !std::isfinite(diagonal))
    return;
  View3d& view3d = services.camera_3d();
  view3d.target = centre;
  // A diagonal of 20 gives a distance of 17; one of 4 would give 3.4 and is raised to 8.
  view3d.distance = std::max(0.85f * diagonal, 8.0f);
  if (services.model()) services.open_view(ViewRef::default_3d());
}

// Later clouds move down by one, so indices gathered before this call may point at another cloud
// afterwards.
void remove_point_cloud(CloudPanelState& state, std::size_t index) {
  std::vector<PointCloud>& point_clouds = state.point_clouds;
  if (index >= point_clouds.size()) return;
  point_clouds.erase(point_clouds.begin() + static_cast<std::ptrdiff_t>(index));
  // Nothing left to measure: the surface's memory goes with the last cloud.
  if (point_clouds.empty()) state.surface.reset();
}

void audit_point_clouds(CloudPanelState& state, AppServices& services,
                        std::optional<std::size_t> only, bool switch_to_deviation) {
  if (!services.model()) return;
  const AuditRequest request{only ? AuditRequest::Scope::One : AuditRequest::Scope::All,
                             only.value_or(0), switch_to_deviation};
  // The heat map over all clouds takes those on screen; a card's own button
  // measures its cloud whatever its opacity.
  run_panel_audit(state, services, request, false, !only.has_value());
}

// Also drops the distance limit and the threshold filter that go with the maps, and the element
// highlighting. The surface in state stays.
void clear_cloud_deviation_maps(CloudPanelState& state, AppServices& services) {
  for (PointCloud& cloud : state.point_clouds) cloud.clear_deviation();
  state.audit_distance_limit.reset();
  state.only_above_first_threshold = false;
  View3dState& view = services.view3d_state();
  view.clear_highlight_sets();
  services.set_status(std::string(tr("Цвета аудита BIM ↔ облако сброшены.")));
}

namespace {

void panel_heading(CloudPanelState& state) {
  ImGui::TextUnformatted(std::string(tr("Анализ BIM и облаков")).c_str());
  const float close_width = ImGui::GetFrameHeight();
  // The window has no title bar, so the close button is drawn here and pushed to the right edge.
  ImGui::SameLine(std::max(ImGui::GetContentRegionMax().x - close_width, 0.0f));
  if (ImGui::SmallButton("\u00D7")) {
    state.open = false;
    // Closing the panel also ends point measuring.
    state.point_measure = false;
  }
  hover_text("Закрыть панель анализа");
  ImGui::Separator();
  constexpr std::pair<CloudPanelTab, const char*> kTabs[] = {{CloudPanelTab::Layers, "Слои"},
                                                             {CloudPanelTab::Sections, "Сечения"},
                                                             {CloudPanelTab::Register, "Реестр"}};
  bool first = true;
  for (const auto& [tab, label] : kTabs) {
    if (!first) ImGui::SameLine();
    first = false;
    const std::string text(tr(label));
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    // A Selectable without a width fills the row; the text width plus 8 lets the tabs share one
    // line.
    if (ImGui::Selectable(text.c_str(), state.tab == tab, 0, {size.x + 8, 0})) state.tab = tab;
  }
  ImGui::Separator();
}

// Places the next window as the host says: at the right of the free area
// on the desktop, across its bottom on a phone.
void place_panel(const CloudPanelHost& host) {
  if (host.desktop) {
    const PanelExtent w = side_panel_width(host.width);
    // Position and size are applied only when the panel appears, so the user's dragging lasts
    // while it stays open. The size constraints apply on each frame.
    ImGui::SetNextWindowPos({host.left + host.width - w.initial, host.top}, ImGuiCond_Appearing);
    ImGui::SetNextWindowSize({w.initial, host.height}, ImGuiCond_Appearing);
    ImGui::SetNextWindowSizeConstraints({w.minimum, 200}, {w.maximum, host.height});
  } else {
    const PanelExtent h = bottom_sheet_height(host.height);
    ImGui::SetNextWindowPos({host.left, host.top + host.height - h.initial}, ImGuiCond_Appearing);
    ImGui::SetNextWindowSize({host.width, h.initial}, ImGuiCond_Appearing);
    // Equal minimum and maximum widths tie the sheet to the host's width; only its height can be
    // changed.
    ImGui::SetNextWindowSizeConstraints({host.width, h.minimum}, {host.width, h.maximum});
  }
}

// Taken before and after the widgets run, so that audit_rerun can compare the two.
AuditSettings audit_settings(const CloudPanelState& state) {
  return {state.audit_distance_limit, state.deviation_scale, state.color_elements_by_match};
}

}  // namespace

void cloud_panel_ui(CloudPanelState& state, AppServices& services, const CloudPanelHost& host) {
  // Another tool replaced the two-point placement: its picks go.
  if (state.two_point && !services.cloud_alignment_tool_active()) state.two_point.reset();
  // The two-point cleanup above runs for a closed panel too; the rest, requests included, needs it
  // open.
  if (!state.open) return;
  // Must be taken before any widget edits the state, or changes made in this frame would go
  // unnoticed.
  const AuditSettings before = audit_settings(state);
  CloudPanelRequests requests;
  requests.section_on_at_start = services.camera_3d().section_box.has_value();
  place_panel(host);
  bool open = true;
  const ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse;
  // The push and the pop below test the same flag, which keeps ImGui's style stack balanced.
  if (!host.desktop) ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 26.0f);
  if (ImGui::Begin("###cloud_analysis", &open, flags)) {
    panel_heading(state);
    ImGui::BeginChild("cloud_analysis");
    switch (state.tab) {
      case CloudPanelTab::Layers: layers_tab_ui(state, services, requests); break;
      case CloudPanelTab::Sections: sections_tab_ui(state, services, requests); break;
      case CloudPanelTab::Register: register_tab_ui(state, services, requests); break;
    }
    ImGui::EndChild();
  }
  // ImGui requires End even when Begin returned false.
  ImGui::End();
  if (!host.desktop) ImGui::PopStyleVar();

  // The frame's requests, in a fixed order.
  state.deviation_scale = state.deviation_scale.normalized();
  View3dState& view = services.view3d_state();
  // The low byte is an "on" flag, so black gives 1 and stays distinct from 0, no override. Red,
  // green and blue follow upwards: {16, 32, 48} packs to 0x30201001.
  const std::uint32_t neutral = state.neutral_bim_color_on
                                    ? 1u | (std::uint32_t{state.neutral_bim_color[0]} << 8) |
                                          (std::uint32_t{state.neutral_bim_color[1]} << 16) |
                                          (std::uint32_t{state.neutral_bim_color[2]} << 24)
                                    : 0u;
  if (view.model_color_override != neutral) {
    view.model_color_override = neutral;
    // The revision rises only on a real change, not on each frame.
    ++view.revision;
  }
  apply_display_requests(state, services, requests);
  // Runs before the removal, because the recorded index refers to the list as it was drawn.
  if (requests.zoom_to_cloud) zoom_to_cloud(state, services, *requests.zoom_to_cloud);
  apply_section_requests(state, services, requests);
  // The range is checked here as well, so that transform_edited is set only if a cloud really
  // goes. The flag feeds the rerun decision below.
  if (requests.remove_cloud && *requests.remove_cloud < state.point_clouds.size()) {
    remove_point_cloud(state, *requests.remove_cloud);
    requests.transform_edited = true;
  }
  apply_placement_requests(state, services, requests);
  if (requests.transform_edited || requests.category_filter || requests.section_preset ||
      requests.bounds_to_cloud)
    view.point_to_bim = {};
  // Clearing wins over an audit asked for in the same frame, which would otherwise fill the maps
  // again.
  if (requests.clear_map) {
    clear_cloud_deviation_maps(state, services);
  } else if (services.model()) {
    const AuditRerun rerun = audit_rerun(before, audit_settings(state), requests.audit.has_value(),
                                         requests.transform_edited);
    // The last argument is false, so clouds that are not shown pass the filter here, unlike in
    // audit_point_clouds without a chosen cloud.
    if (rerun.run) run_panel_audit(state, services, requests.audit, rerun.remeasure, false);
  }
  (void)apply_hiding_threshold(state.point_clouds, state.only_above_first_threshold,
                               state.deviation_scale);
  if (!view.clouds_shown) view.point_to_bim = {};
  apply_register_requests(state, services, requests);
}

}  // namespace dorvek
