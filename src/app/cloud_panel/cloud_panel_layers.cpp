// The "Слои" tab of the analysis panel: inserting clouds, the overlay and
// heat-map presets, the next load's point budget, how the model is drawn
// over the clouds, the category filters, the deviation scale and the cards.

#include <algorithm>

#include <imgui.h>

#include "src/app/cloud_panel/cloud_panel_parts.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model.hpp"
#include "src/point_cloud/cloud_operations.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

namespace {

const ImVec4 kMuted{89 / 255.f, 105 / 255.f, 117 / 255.f, 1};

bool button(const char* text) { return ImGui::Button(std::string(tr(text)).c_str()); }

// The buttons only set requests, which apply_display_requests carries out. The exception is the
// cloud switch, which changes the view state itself and raises its revision.
void display_rows(CloudPanelState& state, AppServices& services, CloudPanelRequests& requests) {
  const bool any_shown = std::ranges::any_of(state.point_clouds, cloud_shown);
  if (button("Наложение")) requests.overlay = true;
  hover_text("Показать облака и полупрозрачную BIM с нейтральным цветом.");
  same_line_or_wrap(std::string(tr("Тепловая карта")));
  // This row appears as soon as a visible cloud has points, but cloud_shown asks for more: a fully
  // transparent cloud does not count. The heat map can therefore be disabled here, and the tooltip
  // then tells the user to raise the opacity.
  ImGui::BeginDisabled(!any_shown);
  if (button("Тепловая карта")) requests.heat_map = true;
  ImGui::EndDisabled();
  hover_text(any_shown ? "Окрасить точки по расстоянию до поверхности BIM в текущем 3D-виде."
                       : "Установите ненулевую непрозрачность хотя бы одного облака.");
  same_line_or_wrap(std::string(tr("Кадр по съёмке")));
  if (button("Кадр по съёмке")) requests.frame_survey = true;
  hover_text("Установить границы 3D и приблизить область пересечения модели и съёмки.");
  View3dState& view = services.view3d_state();
  if (ImGui::Checkbox(std::string(tr("Облака в 3D")).c_str(), &view.clouds_shown)) ++view.revision;
  ImGui::SameLine();
  if (button("Исходные цвета точек")) requests.restore_colors = true;
  hover_text("Вернуть исходные цвета. Измерения сохраняются.");
}

void budget_row(CloudPanelState& state) {
  ImGui::TextUnformatted(std::string(tr("Лимит выборки")).c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(120);
  // A preset has two texts: `shown` for the closed box and `entry` for the list.
  const std::string shown(tr(budget_preset_shown(state.sampling_budget).shown));
  if (ImGui::BeginCombo("##cloud_budget_cb", shown.c_str())) {
    for (const BudgetPreset& preset : budget_presets())
      if (ImGui::Selectable(std::string(tr(preset.entry)).c_str(),
                            state.sampling_budget == preset.value))
        state.sampling_budget = preset.value;
    ImGui::EndCombo();
  }
}

void bim_rows(AppServices& services) {
  View3dState& view = services.view3d_state();
  View3d& camera = services.camera_3d();
  if (ImGui::Checkbox(std::string(tr("BIM в 3D")).c_str(), &view.model_shown)) ++view.revision;
  ImGui::SameLine();
  // The tick is worked out from the visual style and the edge flag together, so the checkbox edits
  // a copy and set_edge_switch gets both to update. Writing edges_shown alone would leave out the
  // style's part.
  const EdgeSwitch edges = edge_switch(camera.visual_style, view.edges_shown);
  bool ticked = edges.ticked;
  ImGui::BeginDisabled(!edges.enabled);
  if (ImGui::Checkbox(std::string(tr("Кромки")).c_str(), &ticked)) {
    set_edge_switch(camera.visual_style, view.edges_shown, ticked);
    ++view.revision;
  }
  ImGui::EndDisabled();
  percent_slider_row("Непрозрачность BIM", view.model_opacity);
}

void category_row(CloudPanelRequests& requests) {
  ImGui::TextUnformatted(std::string(tr("Фильтр поверх облака:")).c_str());
  bool first = true;
  for (const CategoryPreset& preset : category_presets()) {
    // The first button starts the line below the caption; each later one is placed beside its
    // predecessor or wrapped, by the width of its own label.
    if (!first) same_line_or_wrap(std::string(tr(preset.button)));
    first = false;
    // An empty `kept` list is still a request, because the optional then holds a value. It means
    // showing all categories, not doing nothing.
    if (button(preset.button)) requests.category_filter = preset.kept;
    if (preset.kept.empty()) hover_text("Показать все категории BIM-модели");
  }
  same_line_or_wrap("VV…");
  if (ImGui::Button("VV…")) requests.open_visibility_dialog = true;
  hover_text("Тонкий выбор категорий видимости (VV)");
  same_line_or_wrap(std::string(tr("Каркас/Скрыть заливку")));
  if (button("Каркас/Скрыть заливку")) requests.toggle_white_faces = true;
  hover_text("Переключить белые грани / тонирование поверх облака");
}

}  // namespace

// Builds the tab from top to bottom according to what is loaded: the display commands need a model
// and a visible cloud, and the filters and the deviation scale need a model and any cloud. The
// cards come last and are drawn without a model too.
void layers_tab_ui(CloudPanelState& state, AppServices& services, CloudPanelRequests& requests) {
  const bool has_model = services.model() != nullptr;
  if (button("Вставить облако…")) requests.insert_cloud = true;
  const bool any_visible = std::ranges::any_of(
      state.point_clouds, [](const PointCloud& c) { return c.visible && !c.points.empty(); });
  if (has_model && any_visible) display_rows(state, services, requests);
  budget_row(state);
  if (state.load) {
    ImGui::TextColored(kMuted, "%s", tr_format("Загрузка «{0}»…", state.load.name()).c_str());
  }
  ImGui::Separator();
  if (state.point_clouds.empty())
    ImGui::TextColored(
        kMuted, "%s",
        std::string(tr("Добавьте облако (.rcs, .laz, .las, .bin, .ply, .xyz, .npy).")).c_str());
  if (has_model) {
    if (section_header("Модель BIM", state.collapsed_sections)) {
      bim_rows(services);
      ImGui::Separator();
    }
    if (!state.point_clouds.empty()) {
      category_row(requests);
      framed_group([&] { deviation_scale_section(state, services, requests); }, 6, 0);
      ImGui::Separator();
    }
  }
  cloud_list_ui(state, has_model, requests);
}

// Carries out the requests in a fixed order and may itself put an audit into `requests` for the
// caller to run afterwards. It does not reset the flags, so handing in the same requests twice
// would repeat the actions.
void apply_display_requests(CloudPanelState& state, AppServices& services,
                            CloudPanelRequests& requests) {
  const Model* model = services.model();
  View3dState& view = services.view3d_state();
  View3d& camera = services.camera_3d();
  if (requests.insert_cloud) insert_point_cloud(state, services);
  if (requests.overlay) {
    services.open_view(ViewRef::default_3d());
    camera.visual_style = VisualStyle::Shaded;
    // Both switches are set together to keep them exclusive, as the checkboxes in colouring_rows
    // do.
    state.color_elements_by_match = false;
    state.neutral_bim_color_on = true;
    view.model_shown = true;
    view.clouds_shown = true;
    view.model_opacity = 0.28f;
    ++view.revision;
  }
  // Hidden clouds keep their colour mode. The audit is not touched, so its figures remain on the
  // card.
  if (requests.restore_colors)
    for (PointCloud& cloud : state.point_clouds)
      if (cloud.visible && cloud.color_mode != CloudColorMode::Rgb) {
        cloud.color_mode = CloudColorMode::Rgb;
        ++cloud.gpu_revision;
      }
  // Before measuring, every shown cloud must touch the building's box widened by 1 ft on each
  // side. Being clear of it on a single axis is enough to count as apart: with a building ending
  // at X = 100, a cloud starting at 100.5 passes and one starting at 101.5 does not.
  if (requests.heat_map && model) {
    const Model::Box b = model->building_bounds();
    bool apart = false;
    bool any = false;
    for (const PointCloud& cloud : state.point_clouds) {
      if (!cloud_shown(cloud)) continue;
      any = true;
      const CloudBounds w = cloud.world_bounds(cloud.transform);
      const std::array<double, 3> lo{b.min[0] - 1, b.min[1] - 1, b.min[2] - 1};
      const std::array<double, 3> hi{b.max[0] + 1, b.max[1] + 1, b.max[2] + 1};
      for (int k = 0; k < 3 && !apart; ++k)
        if (w.max[k] < lo[k] || w.min[k] > hi[k]) apart = true;
      if (apart) {
        // One cloud that lies apart stops the heat map for all of them. The loop ends there, so
        // the status line names the first such cloud in load order.
        services.set_status(tr_format(
            "Облако «{0}» разнесено с моделью. Проверьте привязку или скройте это облако.",
            cloud.title));
        break;
      }
    }
    if (any && !apart) {
      (void)take_heat_map_colours(state.deviation_scale);
      services.open_view(ViewRef::default_3d());
      view.clouds_shown = true;
      run_panel_audit(state, services, AuditRequest{AuditRequest::Scope::All, 0, true}, false,
                      true);
    }
  }
  if (requests.frame_survey && model) {
    const Model::Box b = model->building_bounds();
    const std::optional<CloudBounds> box =
        cloud_section_box(state.point_clouds, CloudBounds{b.min, b.max});
    // Without a common box nothing moves: the current view, the section box and the camera stay as
    // they were.
    if (!box) {
      services.set_status(std::string(tr("Нет видимого облака в области BIM для кадрирования.")));
    } else {
      services.open_view(ViewRef::default_3d());
      const glm::vec3 lo = view.to_scene(box->min);
      const glm::vec3 hi = view.to_scene(box->max);
      const glm::vec3 centre = (lo + hi) * 0.5f;
      camera.section_box = section_box_between(lo, hi);
      // Pending fit and reset requests are withdrawn so that they do not replace the framing set
      // here.
      camera.fit_requested = false;
      camera.reset_requested = false;
      camera.target = centre;
      // The distance follows the box's diagonal but is at least 5: a diagonal of 20 gives 17,
      // while one of 4 would give 3.4 and is raised to 5.
      camera.distance = std::max(0.85f * glm::length(hi - lo), 5.0f);
      zoom_to_box(view, camera, ModelBox{box->min, box->max});
      view.point_to_bim = {};
    }
  }
  if (requests.category_filter) {
    // Notes which clouds wear the deviation colours before the view and its categories change, so
    // that the mode can be put back afterwards. The notes go by index, hence the double bound in
    // the loop that restores them.
    std::vector<bool> deviation;
    for (const PointCloud& cloud : state.point_clouds)
      deviation.push_back(cloud.color_mode == CloudColorMode::Deviation);
    if (model) {
      // The filter applies to the active view if that is the default 3D view or a saved one; from
      // any other view it goes to the default 3D view, which is then opened.
      const std::optional<ViewRef> active = services.active_view();
      const ViewRef target = active && (active->kind == ViewRef::Kind::Default3d ||
                                        active->kind == ViewRef::Kind::SavedView)
                                 ? *active
                                 : ViewRef::default_3d();
      std::set<std::string> hidden;
      // The preset names what to keep, but the service takes what to hide, so the set is inverted
      // over the labels that occur in the model. Keeping A with elements labelled A, B and B hides
      // just B. With an empty preset the set stays empty and everything is shown.
      if (!requests.category_filter->empty()) {
        const std::set<std::string> kept(requests.category_filter->begin(),
                                         requests.category_filter->end());
        for (const auto& [id, element] : model->elements) {
          std::string label(category_label_for_ifc_class(element.ifc));
          if (!kept.contains(label)) hidden.insert(std::move(label));
        }
      }
      services.set_hidden_categories(target, std::move(hidden));
      services.open_view(target);
    }
    bool any = false;
    for (std::size_t k = 0; k < deviation.size() && k < state.point_clouds.size(); ++k)
      if (deviation[k]) {
        state.point_clouds[k].color_mode = CloudColorMode::Deviation;
        any = true;
      }
    // A new audit is requested only if some cloud wears the deviation colours and no distance
    // limit is set; it replaces an audit already requested in the same pass.
    if (!state.audit_distance_limit && any)
      requests.audit = AuditRequest{AuditRequest::Scope::All, 0, false};
  }
  if (requests.open_visibility_dialog) services.open_visibility_dialog();
  // The style changes even without a model; only opening the 3D view depends on one.
  if (requests.toggle_white_faces) {
    camera.visual_style = toggled_white_faces(camera.visual_style);
    ++view.revision;
    if (model) services.open_view(ViewRef::default_3d());
  }
}

}  // namespace dorvek
