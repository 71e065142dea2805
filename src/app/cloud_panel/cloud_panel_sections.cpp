// The "Сечения" tab: the section box presets of the 3D view over the model
// and the clouds, and a free plane or thin slab set by its direction,
// offset and thickness.

#include <imgui.h>

#include "src/app/cloud_panel/cloud_panel_parts.hpp"
#include "src/i18n/tr.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

namespace {

// The untranslated label opens an ID scope, so the "##value" field repeated in each row stays a
// distinct widget and keeps its identity when the interface language changes. True in a frame
// where the user edited the value.
bool value_row(const char* label, float& value, float lo, float hi, const std::string& suffix) {
  ImGui::PushID(label);
  ImGui::TextUnformatted(std::string(tr(label)).c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  // The suffix becomes part of a printf format, so a percent sign in it would have to be doubled.
  const std::string format = "%.2f" + suffix;
  // AlwaysClamp holds numbers typed into the field to lo..hi as well; without it the limits would
  // bind dragging alone.
  const bool changed = ImGui::DragFloat("##value", &value, 0.1f, lo, hi, format.c_str(),
                                        ImGuiSliderFlags_AlwaysClamp);
  ImGui::PopID();
  return changed;
}

// The free plane's rows; true when the plane is to be applied now.
bool section_controls(CloudSection& section, const View3d& camera, bool apply_on_edit) {
  // The rows are joined with |=, not ||: a short circuit would skip drawing the rows below the one
  // being edited.
  bool changed = value_row("Азимут", section.azimuth_deg, -180, 180, "°");
  changed |= value_row("Наклон", section.tilt_deg, -90, 90, "°");
  changed |= value_row("Смещение", section.offset_m, -100000, 100000, std::string(tr(" м")));
  changed |= ImGui::Checkbox(std::string(tr("Тонкий срез")).c_str(), &section.thin_slice);
  // The thickness keeps its value while its row is hidden, so switching the slab off and on again
  // restores it.
  if (section.thin_slice)
    changed |= value_row("Толщина", section.thickness_m, 0.001f, 1000, std::string(tr(" м")));
  // Edits act at once only if the box was on when the frame began and an origin has been set, by
  // an earlier apply or by the camera button. Otherwise they just change the controls until a
  // button is pressed.
  bool apply = apply_on_edit && section.origin_set && changed;
  if (ImGui::Button(std::string(tr("Применить")).c_str())) apply = true;
  ImGui::SameLine();
  if (ImGui::Button(std::string(tr("Ориентировать по камере")).c_str())) {
    // This rewrites the angles and the origin but leaves offset and thickness. The origin matters
    // when a plane is already active, because apply_section_requests then anchors on it and not on
    // the camera target.
    orient_section_to_camera(section, {camera.target.x, camera.target.y, camera.target.z},
                             camera.yaw, camera.pitch, camera.distance);
    apply = true;
  }
  return apply;
}

}  // namespace

// Records requests and edits the plane's controls; the box itself changes later, in
// apply_section_requests. Without a model it returns before recording anything.
void sections_tab_ui(CloudPanelState& state, AppServices& services, CloudPanelRequests& requests) {
  if (!services.model()) {
    ImGui::TextUnformatted(std::string(tr("Откройте модель для настройки сечений.")).c_str());
    return;
  }
  ImGui::TextUnformatted(std::string(tr("Границы 3D:")).c_str());
  ImGui::SameLine();
  // Caption and action read the same start-of-frame flag, so they can't disagree. Switching off
  // assigns a typed empty inner optional, which fills the outer one: a request with no preset. A
  // bare nullopt would empty the outer one and ask for nothing.
  if (ImGui::Button(std::string(tr(requests.section_on_at_start ? "Выкл" : "Вкл")).c_str()))
    requests.section_preset = requests.section_on_at_start
                                  ? std::optional<SectionPreset>()
                                  : std::optional<SectionPreset>(SectionPreset::Whole);
  struct Preset {
    const char* label;
    const char* hover;
    SectionPreset preset;
  };
  constexpr Preset kPresets[] = {
      {"Срез Z", "Горизонтальный срез модели + облака по высоте", SectionPreset::CutZ},
      {"Разрез X", "Вертикальный продольный разрез модели + облака по X", SectionPreset::HalfX},
      {"Разрез Y", "Вертикальный поперечный разрез модели + облака по Y", SectionPreset::HalfY},
      {"Полоса Z", "Выделить горизонтальный слой (этаж) модели + облака",
       SectionPreset::StoreyBand},
      {"Сброс", "Сбросить границы 3D по модели и облакам", SectionPreset::Whole},
      {"По взгляду", "Рассечь модель и облако через центр камеры перпендикулярно взгляду",
       SectionPreset::ByView},
  };
  // The same translated text goes to the wrap test and to the button, so the width tested is that
  // of the button drawn. The first preset continues the row of the on/off button.
  for (const Preset& p : kPresets) {
    same_line_or_wrap(std::string(tr(p.label)));
    if (ImGui::Button(std::string(tr(p.label)).c_str())) requests.section_preset = p.preset;
    hover_text(p.hover);
  }
  ImGui::Separator();
  // With the section closed its controls aren't run, so custom_plane_changed keeps its default of
  // false.
  if (section_header("Произвольная плоскость и тонкий срез", state.collapsed_sections))
    requests.custom_plane_changed =
        section_controls(state.section, services.camera_3d(), requests.section_on_at_start);
}

// Bounds to a cloud are applied first, then a preset, and a custom plane only if there is no
// preset request. A preset pressed together with a plane edit therefore wins.
void apply_section_requests(CloudPanelState& state, AppServices& services,
                            const CloudPanelRequests& requests) {
  View3d& camera = services.camera_3d();
  View3dState& view = services.view3d_state();
  // The box is about to come from another source, so the free plane gives up its claim to it.
  // origin_set stays, so later edits can still apply live, but they anchor on the camera target
  // and not on the old origin.
  if (requests.bounds_to_cloud || requests.section_preset) state.section.active = false;
  if (requests.bounds_to_cloud && *requests.bounds_to_cloud < state.point_clouds.size()) {
    const PointCloud& cloud = state.point_clouds[*requests.bounds_to_cloud];
    const CloudBounds b = cloud.world_bounds(cloud.transform);
    const glm::vec3 lo = view.to_scene(b.min);
    const glm::vec3 hi = view.to_scene(b.max);
    // Bounds that don't convert to finite scene coordinates leave the present box untouched.
    if (finite(lo) && finite(hi)) {
      camera.section_box = section_box_between(lo, hi);
      ++view.revision;
    }
    services.set_status(tr_format("Границы 3D вида установлены по облаку «{0}».", cloud.title));
  }
  const SceneModel* scene = services.scene();
  if (requests.section_preset) {
    // Switching off needs no scene, so it is tested before the scene is.
    if (!*requests.section_preset) {
      camera.section_box.reset();
      ++view.revision;
    } else if (scene) {
      apply_section_preset(view, camera, *scene, **requests.section_preset);
      services.open_view(ViewRef::default_3d());
    }
  } else if (requests.custom_plane_changed && scene) {
    // An active plane stays on its stored origin, so orbiting or panning between two edits doesn't
    // drag it along. The first apply starts from the camera target.
    const glm::vec3 anchor =
        state.section.active
            ? glm::vec3(state.section.origin[0], state.section.origin[1], state.section.origin[2])
            : camera.target;
    const std::optional<SectionPlane> plane =
        section_plane_from_controls(state.section, {anchor.x, anchor.y, anchor.z});
    // The flags and the origin change only once the plane is valid and accepted; a refused one
    // leaves the earlier section state as it was.
    if (plane && set_section_plane_from_pick(view, camera, *scene, *plane)) {
      state.section.active = true;
      state.section.origin_set = true;
      // The stored origin is the anchor without the offset. Changing the offset from 1 m to 2 m
      // thus puts the plane 2 m from the anchor, not 3 m.
      state.section.origin = {anchor.x, anchor.y, anchor.z};
      view.point_to_bim = {};
      services.open_view(ViewRef::default_3d());
    }
  }
}

}  // namespace dorvek
