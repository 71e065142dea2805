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

struct CloudPanelRequests {
  bool insert_cloud = false;
  bool clear_map = false;
  std::optional<std::size_t> zoom_to_cloud;
  std::optional<std::size_t> remove_cloud;
  std::optional<std::size_t> center_cloud;
  std::optional<std::size_t> align_cloud;
  std::optional<std::size_t> reset_cloud;
  std::optional<std::size_t> object_json_cloud;
  std::optional<std::size_t> check_rmse_cloud;
  std::optional<std::string> copy_json;
  // An audit of every shown cloud (no index) or of one, with the switch
  // to deviation colours.
  std::optional<std::optional<std::size_t>> audit;
};

bool shown(const PointCloud& c) { return c.visible && c.opacity > 0.0f && !c.points.empty(); }

std::string decimals(double v, int places) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}
std::string rounded(double v) { return decimals(v, 0); }

void hover_text(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", std::string(tr(text)).c_str());
}

// The placement commands' buttons. Their labels leave out the pictographs
// the command names begin with, which the interface fonts have no glyphs for.
void placement_buttons_ui(const PointCloud& cloud, std::size_t k, bool has_model,
                          CloudPanelRequests& requests) {
  ImGui::BeginDisabled(!has_model);
  if (ImGui::Button(std::string(tr("Центр → Модель")).c_str())) requests.center_cloud = k;
  hover_text("Перенести ядро облака и отметку пола в центр здания");
  ImGui::SameLine();
  if (ImGui::Button(std::string(tr("Авто (ICP + пол Z)")).c_str())) requests.align_cloud = k;
  hover_text("Точное авто-выравнивание по стенам/перекрытиям (ICP) и посадке пола");
  ImGui::EndDisabled();
  if (ImGui::Button(std::string(tr("По умолчанию")).c_str())) requests.reset_cloud = k;
  hover_text("Вернуть исходную посадку (0,0,0 или object.json)");
  ImGui::SameLine();
  if (ImGui::Button("object.json…")) requests.object_json_cloud = k;
  hover_text("Загрузить rotate_z_deg + translate из object.json");
  if (ImGui::Button(std::string(tr("Копировать JSON")).c_str()))
    requests.copy_json = cloud_transform_json(cloud.title, placement_without_origin(cloud));
  ImGui::SameLine();
  ImGui::BeginDisabled(!has_model);
  if (ImGui::Button(std::string(tr("Проверить RMSE")).c_str())) requests.check_rmse_cloud = k;
  ImGui::EndDisabled();
}

const char* color_mode_label(CloudColorMode mode) {
  switch (mode) {
    case CloudColorMode::Rgb: return "Исходный цвет";
    case CloudColorMode::Height: return "По высоте (Z)";
    case CloudColorMode::Deviation: return "Отклонения (аудит BIM)";
    case CloudColorMode::Single: return "Выбранный цвет";
  }
  return "Исходный цвет";
}

void cloud_card_ui(PointCloud& cloud, std::size_t k, bool audit_allowed,
                   CloudPanelRequests& requests) {
  ImGui::PushID(static_cast<int>(k));
  bool visible = cloud.visible != 0;
  const std::string label = cloud.title + " [" + cloud.format + "]";
  if (ImGui::Checkbox(label.c_str(), &visible)) cloud.visible = visible ? 1 : 0;
  ImGui::TextDisabled(
      "%s",
      tr_format("Выборка: {0} из {1} точек", cloud.points.size(), cloud.source_points).c_str());
  if (ImGui::Button(std::string(tr("Показать в 3D")).c_str())) requests.zoom_to_cloud = k;
  ImGui::SameLine();
  if (ImGui::Button(std::string(tr("Удалить")).c_str())) requests.remove_cloud = k;

  placement_buttons_ui(cloud, k, audit_allowed, requests);
  ImGui::TextUnformatted(std::string(tr("Цвет:")).c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(155);
  if (ImGui::BeginCombo("##cl_col", std::string(tr(color_mode_label(cloud.color_mode))).c_str())) {
    for (const CloudColorMode mode : {CloudColorMode::Rgb, CloudColorMode::Height,
                                      CloudColorMode::Deviation, CloudColorMode::Single}) {
      const bool needs_audit = mode == CloudColorMode::Deviation;
      ImGui::BeginDisabled(needs_audit && !audit_allowed);
      if (ImGui::Selectable(std::string(tr(color_mode_label(mode))).c_str(),
                            mode == cloud.color_mode) &&
          mode != cloud.color_mode) {
        cloud.color_mode = mode;
        if (needs_audit)
          requests.audit = std::optional<std::size_t>(k);
        else
          ++cloud.gpu_revision;
      }
      ImGui::EndDisabled();
    }
    ImGui::EndCombo();
  }
  if (cloud.audit) {
    const DeviationAudit& a = *cloud.audit;
    ImGui::TextWrapped("%s", tr_format("Измерено {0} из {1} точек выборки. В допуске {2} мм: {3}% "
                                       "из {4} точек в области расчёта.",
                                       a.measured, cloud.points.size(), rounded(a.first_threshold),
                                       rounded(a.band0_percent), a.shown)
                                 .c_str());
  }
  if (cloud.summary) {
    const DeviationSummary& s = *cloud.summary;
    const ImVec4 colour = s.median <= 60.0 ? ImVec4(22 / 255.f, 163 / 255.f, 74 / 255.f, 1)
                                           : ImVec4(180 / 255.f, 83 / 255.f, 9 / 255.f, 1);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrapped("%s", tr_format("Совпадение с моделью ({0} точек): RMSE = {1} мм · медиана "
                                       "= {2} мм · в допуске 50 мм = {3}% · 150 мм = {4}%",
                                       s.count, rounded(s.rms), rounded(s.median),
                                       rounded(s.within_50), rounded(s.within_150))
                                 .c_str());
    ImGui::PopStyleColor();
  }
  ImGui::PopID();
}

}  // namespace

std::vector<ModelBox> shown_cloud_boxes(const CloudPanelState& state) {
  std::vector<ModelBox> out;
  for (const PointCloud& c : state.point_clouds) {
    if (!shown(c)) continue;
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
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z) ||
      !std::isfinite(diagonal))
    return;
  View3d& view3d = services.camera_3d();
  view3d.target = centre;
  view3d.distance = std::max(0.85f * diagonal, 8.0f);
  if (services.model()) services.open_view(ViewRef::default_3d());
}

void remove_point_cloud(CloudPanelState& state, std::size_t index) {
  std::vector<PointCloud>& point_clouds = state.point_clouds;
  if (index >= point_clouds.size()) return;
  point_clouds.erase(point_clouds.begin() + static_cast<std::ptrdiff_t>(index));
  // Nothing left to measure: the surface's memory goes with the last cloud.
  if (point_clouds.empty()) state.surface.reset();
}

void audit_point_clouds(CloudPanelState& state, AppServices& services,
                        std::optional<std::size_t> only, bool switch_to_deviation) {
  const Model* model = services.model();
  if (!model) return;
  const std::unordered_set<std::int64_t>& hidden_elements = services.hidden_elements();
  const std::set<ElementId> hidden(hidden_elements.begin(), hidden_elements.end());
  const AuditRequest request{only ? AuditRequest::Scope::One : AuditRequest::Scope::All,
                             only.value_or(0), switch_to_deviation};
  // The heat map over all clouds takes those on screen; a card's own button
  // measures its cloud whatever its opacity.
  const auto filter = [&](const PointCloud& c) { return only.has_value() || shown(c); };
  const CloudAuditOutcome run =
      audit_cloud_against_model(state.point_clouds, *model, hidden, state.deviation_scale,
                                std::nullopt, request, false, filter, state.surface);
  if (state.surface)
    for (std::size_t k = 0; k < state.point_clouds.size(); ++k)
      if ((only ? k == *only : shown(state.point_clouds[k])) &&
          state.point_clouds[k].surface == state.surface->key)
        (void)compute_deviation_summary(state.point_clouds[k], state.surface->index);
  const std::optional<DeviationAudit>& latest = run.latest;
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

void clear_cloud_deviation_maps(CloudPanelState& state, AppServices& services) {
  for (PointCloud& cloud : state.point_clouds) cloud.clear_deviation();
  services.set_status(std::string(tr("Цвета аудита BIM ↔ облако сброшены.")));
}

void cloud_panel_ui(CloudPanelState& state, AppServices& services) {
  if (!state.open) return;
  const Model* model = services.model();
  std::vector<PointCloud>& point_clouds = state.point_clouds;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // At the view's lower right corner, clear of the navigation cube above it
  // and of the status bar below.
  ImGui::SetNextWindowPos(
      {viewport->Pos.x + viewport->Size.x - 16, viewport->Pos.y + viewport->Size.y - 64},
      ImGuiCond_Appearing, {1.0f, 1.0f});
  ImGui::SetNextWindowSize({360, 300}, ImGuiCond_Appearing);
  const std::string title = std::string(tr("Анализ BIM и облаков")) + "###cloud_panel";
  CloudPanelRequests requests;
  const bool has_model = model != nullptr;
  if (ImGui::Begin(title.c_str(), &state.open, ImGuiWindowFlags_NoSavedSettings)) {
    if (ImGui::Button(std::string(tr("Вставить облако…")).c_str())) requests.insert_cloud = true;
    ImGui::BeginDisabled(!has_model || point_clouds.empty());
    ImGui::SameLine();
    if (ImGui::Button(std::string(tr("Рассчитать карту отклонений")).c_str()))
      requests.audit = std::optional<std::size_t>();
    ImGui::EndDisabled();
    ImGui::BeginDisabled(point_clouds.empty());
    if (ImGui::Button(std::string(tr("Очистить карту")).c_str())) requests.clear_map = true;
    ImGui::SameLine();
    ImGui::Checkbox(std::string(tr("Замер по точке в 3D")).c_str(), &state.point_measure);
    ImGui::EndDisabled();
    ImGui::BeginChild("cloud_analysis");
    for (std::size_t k = 0; k < point_clouds.size(); ++k) {
      ImGui::Dummy({0, 6});
      ImGui::Separator();
      cloud_card_ui(point_clouds[k], k, has_model, requests);
    }
    ImGui::EndChild();
  }
  ImGui::End();

  if (requests.insert_cloud) insert_point_cloud(state, services);
  if (requests.zoom_to_cloud) zoom_to_cloud(state, services, *requests.zoom_to_cloud);
  if (requests.remove_cloud) remove_point_cloud(state, *requests.remove_cloud);
  if (model && requests.center_cloud && *requests.center_cloud < point_clouds.size()) {
    PointCloud& cloud = point_clouds[*requests.center_cloud];
    fit_cloud_offset(cloud, *model);
    const DeviationSummary s = compute_deviation_summary(cloud, *model);
    services.set_status(tr_format("Центр облака «{0}» совмещён с зданием (RMSE = {1} мм).",
                                  cloud.title, rounded(s.rms)));
  }
  if (model && requests.align_cloud && *requests.align_cloud < point_clouds.size()) {
    PointCloud& cloud = point_clouds[*requests.align_cloud];
    (void)align_cloud_icp(cloud, *model);
    const DeviationSummary s = compute_deviation_summary(cloud, *model);
    const CloudTransform& t = cloud.transform;
    services.set_status(
        tr_format("Авто-выравнивание (ICP) «{0}»: Rz={1}°, Δ=[{2}, {3}, {4}] м · медиана={5} мм",
                  cloud.title, decimals(t.rotate_z_deg, 2), decimals(t.translate[0], 2),
                  decimals(t.translate[1], 2), decimals(t.translate[2], 2), rounded(s.median)));
  }
  if (requests.reset_cloud && *requests.reset_cloud < point_clouds.size()) {
    PointCloud& cloud = point_clouds[*requests.reset_cloud];
    cloud.set_transform(cloud.base_transform);
    if (model) (void)compute_deviation_summary(cloud, *model);
    const CloudTransform& t = cloud.transform;
    services.set_status(
        tr_format("Сброшена посадка облака «{0}» (по умолчанию: Rz={1}°, Δ=[{2}, {3}, {4}] м).",
                  cloud.title, decimals(t.rotate_z_deg, 2), decimals(t.translate[0], 2),
                  decimals(t.translate[1], 2), decimals(t.translate[2], 2)));
  }
  if (requests.object_json_cloud)
    pick_object_json_for_cloud(state, services, *requests.object_json_cloud);
  if (requests.copy_json) {
    ImGui::SetClipboardText(requests.copy_json->c_str());
    services.set_status(
        std::string(tr("Трансформация (transform JSON) скопирована в буфер обмена.")));
  }
  if (model && requests.check_rmse_cloud && *requests.check_rmse_cloud < point_clouds.size()) {
    PointCloud& cloud = point_clouds[*requests.check_rmse_cloud];
    const DeviationSummary s = compute_deviation_summary(cloud, *model);
    services.set_status(tr_format("Точность «{0}»: RMSE={1} мм, медиана={2} мм, <50мм={3}%",
                                  cloud.title, rounded(s.rms), rounded(s.median),
                                  rounded(s.within_50)));
  }
  if (requests.clear_map) {
    clear_cloud_deviation_maps(state, services);
  } else if (requests.audit && !requests.remove_cloud) {
    audit_point_clouds(state, services, *requests.audit, true);
  }
}

}  // namespace dorvek
