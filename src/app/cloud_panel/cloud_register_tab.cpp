// The "Реестр" tab: the deviation map's start, measuring one survey point
// in the 3D view, and the register of the elements a current audit found,
// with the cloud, status and search filters above it. A clicked element is
// selected and framed; its largest deviation can be shown in the 3D view.

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "src/app/cloud_panel/cloud_panel_parts.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

namespace {

// Draws the register tab and then carries out the requests its clicks made. Drawing only records
// the clicked element or maximum in the requests, and the second step changes the selection, the
// camera and the open view. Which clouds have a current audit is worked out anew in both steps,
// because a result can go out of date in between. Clouds are remembered by points id, so a choice
// does not depend on their place in the list.
const ImVec4 kMuted{89 / 255.f, 105 / 255.f, 117 / 255.f, 1};

// Gives the untranslated key, which callers pass through tr. The last return covers a value
// outside the enumeration.
const char* filter_label(RegisterFilter filter) {
  switch (filter) {
    case RegisterFilter::BeyondOrUnmeasured: return "Отклонения и без замеров";
    case RegisterFilter::Beyond: return "За допуском";
    case RegisterFilter::Unmeasured: return "Без замеров";
    case RegisterFilter::All: return "Все элементы в зоне облака";
  }
  return "Отклонения и без замеров";
}

// Copies the hidden ids into the ordered set that audited_clouds takes.
std::set<ElementId> hidden_now(AppServices& services) {
  const std::unordered_set<std::int64_t>& hidden = services.hidden_elements();
  return {hidden.begin(), hidden.end()};
}

// The cloud whose register shows: the chosen one, else the first audited.
const PointCloud* current_cloud(const CloudPanelState& state,
                                const std::vector<std::size_t>& audited) {
  if (audited.empty()) return nullptr;
  // A chosen cloud that is no longer audited is passed over but not forgotten: the stored id
  // stays, so the choice returns once that cloud is audited again.
  for (const std::size_t k : audited)
    if (state.register_state.cloud == state.point_clouds[k].points_id)
      return &state.point_clouds[k];
  return &state.point_clouds[audited.front()];
}

void filter_row(CloudPanelState& state, const std::vector<std::size_t>& audited,
                const PointCloud& current) {
  RegisterState& reg = state.register_state;
  // With a single audited cloud there is nothing to choose, so its title stands in place of the
  // list.
  if (audited.size() < 2) {
    ImGui::TextUnformatted(current.title.c_str());
  } else {
    ImGui::SetNextItemWidth(140);
    if (ImGui::BeginCombo("##audit register cloud", current.title.c_str())) {
      for (const std::size_t k : audited) {
        const PointCloud& c = state.point_clouds[k];
        // The index as id keeps two clouds with the same title apart for ImGui.
        ImGui::PushID(static_cast<int>(k));
        if (ImGui::Selectable(c.title.c_str(), &c == &current)) reg.cloud = c.points_id;
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(170);
  if (ImGui::BeginCombo("##audit register status",
                        std::string(tr(filter_label(reg.filter))).c_str())) {
    for (const RegisterFilter f : {RegisterFilter::BeyondOrUnmeasured, RegisterFilter::Beyond,
                                   RegisterFilter::Unmeasured, RegisterFilter::All})
      if (ImGui::Selectable(std::string(tr(filter_label(f))).c_str(), f == reg.filter))
        reg.filter = f;
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(145);
  char buf[256] = {};
  // Copies at most 255 characters. string::copy adds no terminator, so the zero-filled last byte
  // ends the text.
  reg.search.copy(buf, sizeof buf - 1);
  if (ImGui::InputTextWithHint("##audit register search",
                               std::string(tr("ID, имя или категория")).c_str(), buf, sizeof buf))
    reg.search = buf;
}

void register_rows(CloudPanelState& state, const Model& model, const PointCloud& cloud,
                   CloudPanelRequests& requests) {
  const RegisterState& reg = state.register_state;
  const std::vector<const ElementDeviation*> rows =
      register_rows_filtered(cloud, reg.filter, register_search_needle(reg.search), model);
  ImGui::TextColored(
      kMuted, "%s",
      tr_format("Показано {0} из {1} · допуск {2} мм", rows.size(), cloud.element_records.size(),
                decimals(state.deviation_scale.thresholds[0], 0))
          .c_str());
  // Draws at most 200 rows per frame. The line above still gives the full number found, so 350
  // matches read as 350, and filters or search reach the rest.
  constexpr std::size_t kShownRows = 200;
  for (std::size_t r = 0; r < rows.size() && r < kShownRows; ++r) {
    const ElementDeviation& row = *rows[r];
    // Every measured row has a button with the same label, and the row number tells them apart.
    ImGui::PushID(static_cast<int>(r));
    const Element* element = model.element(row.id);
    // Stays empty when the model has no element with this id, and the row then shows the number
    // alone.
    const std::string name =
        element ? std::string(category_label_for_ifc_class(element->ifc)) : std::string();
    const std::string text = row.max ? tr_format("#{0} {1} · макс. {2} мм · {3} точек", row.id,
                                                 name, decimals(*row.max, 1), row.points)
                                     : tr_format("#{0} {1} · без замера", row.id, name);
    // Leaves 40 pixels for the button on the right, and never gets narrower than 40 itself.
    if (ImGui::Selectable(text.c_str(), false, 0,
                          {std::max(ImGui::GetContentRegionAvail().x - 40, 40.0f), 0}))
      requests.select_element = row.id;
    // An element without a measurement has no maximum to show, so it gets no button.
    if (row.max) {
      ImGui::SameLine();
      if (ImGui::SmallButton(std::string(tr("макс.")).c_str()))
        requests.max_point = {cloud.points_id, row.id};
    }
    ImGui::PopID();
  }
}

// The drawn point of `cloud` nearest to `element` that deviates most; its
// position in model feet.
std::optional<std::pair<std::array<double, 3>, float>> element_max_deviation_point(
    const PointCloud& cloud, std::int64_t element) {
  // Deviations and nearest indexes run parallel to the points. If either differs in length, index
  // i would not mean the same point in all three, so nothing is returned.
  if (!cloud.surface_elements || cloud.deviations.size() != cloud.points.size() ||
      cloud.nearest.size() != cloud.points.size())
    return std::nullopt;
  // Visits the points at the display step: a step of 3 looks at 0, 3, 6 and so on. The lower limit
  // of 1 matters because a step of 0 would never end the loop.
  const std::uint64_t step = std::max<std::uint64_t>(cloud.display_step, 1);
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < cloud.points.size(); i += step) {
    // The nearest value is a position in surface_elements, not an element id. A value past the end
    // is skipped.
    const std::uint64_t slot = cloud.nearest[i];
    if (slot >= cloud.surface_elements->size() || (*cloud.surface_elements)[slot].id != element)
      continue;
    const float d = cloud.deviations[i];
    // Leaves out points without a finite deviation and those whose colour has zero alpha, so the
    // camera is not sent to a point that cannot be seen.
    if (!std::isfinite(d) || cloud.point_color(i)[3] == 0) continue;
    // Strictly greater, so of two equal maxima the earlier point is kept.
    if (!best || d > cloud.deviations[*best]) best = i;
  }
  if (!best) return std::nullopt;
  const CloudPoint& p = cloud.points[*best];
  return std::pair{cloud.transform.apply(p.x, p.y, p.z), cloud.deviations[*best]};
}

// The matrix maps the clip volume to 0..1 on each axis, borders included. There is no division by
// w, so it has to be an affine matrix.
bool inside_clip(const glm::mat4& clip, const glm::vec3& p) {
  const glm::vec4 q = clip * glm::vec4(p, 1.0f);
  return q.x >= 0 && q.x <= 1 && q.y >= 0 && q.y <= 1 && q.z >= 0 && q.z <= 1;
}

}  // namespace

void register_tab_ui(CloudPanelState& state, AppServices& services, CloudPanelRequests& requests) {
  const Model* model = services.model();
  const bool any_shown = std::ranges::any_of(state.point_clouds, cloud_shown);
  View3dState& view = services.view3d_state();
  // Without a model or a visible cloud the point measurement is switched off and its last reading
  // dropped, so neither lingers behind the disabled checkbox.
  if (!model || !any_shown) {
    state.point_measure = false;
    view.point_to_bim = {};
  }
  ImGui::BeginDisabled(!model || state.point_clouds.empty());
  if (ImGui::Button(std::string(tr("Рассчитать карту отклонений")).c_str()))
    requests.audit = AuditRequest{AuditRequest::Scope::All, 0, true};
  ImGui::EndDisabled();
  ImGui::BeginDisabled(!model || !any_shown);
  if (ImGui::Checkbox(std::string(tr("Замер по точке в 3D")).c_str(), &state.point_measure)) {
    // Switching either way clears the old reading, so a new measurement starts with the prompt.
    view.point_to_bim = {};
    if (state.point_measure) {
      services.open_view(ViewRef::default_3d());
      services.set_status(std::string(tr("Укажите видимую точку съёмки для замера до BIM.")));
    }
  }
  ImGui::EndDisabled();
  if (state.point_measure) {
    if (view.point_to_bim.found)
      ImGui::TextUnformatted(tr_format("{0} мм до BIM · элемент #{1}",
                                       decimals(view.point_to_bim.distance_mm, 1),
                                       view.point_to_bim.element_id)
                                 .c_str());
    else
      ImGui::TextColored(kMuted, "%s", std::string(tr("Выберите точку съёмки в 3D-виде.")).c_str());
  }
  ImGui::Separator();
  // From here on the model is dereferenced, so this return has to stay above the register.
  if (!model || state.point_clouds.empty()) return;
  if (!section_header("Реестр отклонений по элементам", state.collapsed_sections)) return;
  const std::vector<std::size_t> audited =
      audited_clouds(state.point_clouds, *model, hidden_now(services));
  const PointCloud* current = current_cloud(state, audited);
  if (!current) {
    ImGui::TextColored(kMuted, "%s", std::string(tr("Нет замеров для видимых облаков")).c_str());
    return;
  }
  filter_row(state, audited, *current);
  register_rows(state, *model, *current, requests);
}

// Selecting an element comes before showing a maximum, and the returns in the second part leave a
// finished selection in place.
void apply_register_requests(CloudPanelState& state, AppServices& services,
                             const CloudPanelRequests& requests) {
  const Model* model = services.model();
  const SceneModel* scene = services.scene();
  if (!model) return;
  View3d& camera = services.camera_3d();
  View3dState& view = services.view3d_state();
  if (requests.select_element) {
    const std::int64_t id = *requests.select_element;
    const std::unordered_set<std::int64_t>& hidden = services.hidden_elements();
    // The id was recorded while drawing, so it is checked again: an element missing from the model
    // or hidden is left alone.
    if (model->element(id) && !hidden.contains(id)) {
      if (camera.section_box && scene)
        if (const SceneElement* e = scene->find_element(id)) {
          // Tests the centre of the element's box. If the section box cuts the centre away it is
          // removed, while an element cut only at its edge keeps the section.
          const SceneBox b = view.to_scene(e->box);
          if (!inside_clip(camera.section_box->clip_matrix(), (b.min + b.max) * 0.5f))
            camera.section_box.reset();
        }
      services.select_only(id);
      if (scene) zoom_to_selection(view, camera, *scene, {id});
      services.open_view(ViewRef::default_3d());
      services.set_status(tr_format("Аудит облака · элемент #{0}", id));
    }
  }
  if (requests.max_point) {
    const auto [cloud_id, element] = *requests.max_point;
    const auto it = std::ranges::find(state.point_clouds, cloud_id, &PointCloud::points_id);
    if (it == state.point_clouds.end()) return;
    const PointCloud& cloud = *it;
    const std::unordered_set<std::int64_t>& hidden = services.hidden_elements();
    const std::set<ElementId> hidden_set(hidden.begin(), hidden.end());
    // Checks again that the audit is current, because the deviations would otherwise point at a
    // place that no longer matches the model or the cloud's placement.
    const std::vector<std::size_t> current = audited_clouds(state.point_clouds, *model, hidden_set);
    // audited_clouds answers with positions in the list, so the iterator is turned into one.
    const auto position = static_cast<std::size_t>(it - state.point_clouds.begin());
    if (std::ranges::find(current, position) == current.end()) {
      services.set_status(std::string(tr("Замеры устарели. Пересчитайте карту отклонений.")));
      return;
    }
    if (!view.clouds_shown || !cloud_shown(cloud)) {
      services.set_status(std::string(tr("Включите выбранное облако в 3D, чтобы показать точку.")));
      return;
    }
    const auto found = element_max_deviation_point(cloud, element);
    // The element may have a maximum in the register and still no drawn point here, if colour
    // filters or the display step leave its points out.
    if (!found) {
      services.set_status(std::string(
          tr("Точка максимального отклонения скрыта. Проверьте фильтры и плотность облака.")));
      return;
    }
    const glm::vec3 p = view.to_scene(found->first);
    if (!finite(p)) return;
    // A clip override is respected: the user is told and nothing moves. The section box below is
    // dropped instead.
    if (camera.clip_override && !inside_clip(*camera.clip_override, p)) {
      services.set_status(std::string(tr("Точка максимального отклонения скрыта границей вида.")));
      return;
    }
    bool cut_removed = false;
    // Comes after every check that can refuse, so a refused request leaves the section and the
    // camera as they were.
    if (camera.section_box && !inside_clip(camera.section_box->clip_matrix(), p)) {
      camera.section_box.reset();
      cut_removed = true;
    }
    services.select_only(element);
    camera.target = p;
    // Moves closer but never farther away: a distance of 20 becomes 6, while 3 stays 3.
    camera.distance = std::min(camera.distance, 6.0f);
    // Withdraws a pending fit or reset, which would compete with the target set just above.
    camera.fit_requested = false;
    camera.reset_requested = false;
    services.open_view(ViewRef::default_3d());
    services.set_status(tr_format(
        "Аудит облака · элемент #{0} · максимум {1} мм{2}", element, decimals(found->second, 1),
        cut_removed ? std::string(tr(" · сечение снято")) : std::string()));
  }
}

}  // namespace dorvek
