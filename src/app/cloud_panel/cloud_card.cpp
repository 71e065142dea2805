// A card per loaded cloud in the layers tab: what was sampled from which
// file, showing, framing and removing it, its opacity, density, point size
// and colours, its placement (unit, turn, offset and the placement
// commands) and its match and audit figures.

#include <cmath>

#include <imgui.h>

#include "src/app/cloud_panel/cloud_panel_parts.hpp"
#include "src/i18n/tr.hpp"
#include "src/point_cloud/cloud_object_json.hpp"

namespace dorvek {

namespace {

const ImVec4 kMuted{89 / 255.f, 105 / 255.f, 117 / 255.f, 1};

std::string rounded(double v) { return decimals(v, 0); }

// Gives the Russian source text, which callers pass through tr(). The return after the switch
// answers for a value outside the four enumerators.
const char* color_mode_label(CloudColorMode mode) {
  switch (mode) {
    case CloudColorMode::Rgb: return "Исходный цвет";
    case CloudColorMode::Height: return "По высоте (Z)";
    case CloudColorMode::Deviation: return "Отклонения (аудит BIM)";
    case CloudColorMode::Single: return "Выбранный цвет";
  }
  return "Исходный цвет";
}

// The default branch answers for feet and for any value that is not metres or millimetres, so a
// new unit would be labelled as feet until it gets its own case.
const char* unit_label(CloudUnit unit) {
  switch (unit) {
    case CloudUnit::M: return "Метры (м)";
    case CloudUnit::Mm: return "Миллиметры (мм)";
    default: return "Футы (ft)";
  }
}

// Writes the card's index into `request` only on a click and otherwise leaves it as it was, so one
// optional can be offered to every card in turn. A null `hover` means no tooltip.
void labelled_button(const char* text, bool enabled, const char* hover, std::size_t k,
                     std::optional<std::size_t>& request) {
  ImGui::BeginDisabled(!enabled);
  if (ImGui::Button(std::string(tr(text)).c_str())) request = k;
  ImGui::EndDisabled();
  if (hover) hover_text(hover);
}

// Edits the transform it is given in place and reports nothing back. placement_section passes a
// copy and finds out by comparison whether a widget changed it. Fixed ids such as "##rz" stay
// unique because cloud_card_ui has pushed the card's index.
void placement_rows(CloudTransform& t, std::size_t k) {
  ImGui::TextUnformatted(std::string(tr("Единицы:")).c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(120);
  const std::string id = "##cl_unit" + std::to_string(k);
  if (ImGui::BeginCombo(id.c_str(), std::string(tr(unit_label(t.unit))).c_str())) {
    for (const CloudUnit unit : {CloudUnit::M, CloudUnit::Mm, CloudUnit::Ft})
      if (ImGui::Selectable(std::string(tr(unit_label(unit))).c_str(), unit == t.unit))
        t.unit = unit;
    ImGui::EndCombo();
  }
  ImGui::TextUnformatted("Rz (°):");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90);
  ImGui::DragScalar("##rz", ImGuiDataType_Double, &t.rotate_z_deg, 0.05f, nullptr, nullptr, "%.2f");
  ImGui::SameLine();
  // The quarter turns add to the present angle and are not wrapped here: +90° pressed at 300 gives
  // 390. Only the last button sets an absolute value.
  if (ImGui::SmallButton("-90°")) t.rotate_z_deg -= 90.0;
  ImGui::SameLine();
  if (ImGui::SmallButton("+90°")) t.rotate_z_deg += 90.0;
  ImGui::SameLine();
  if (ImGui::SmallButton("0°")) t.rotate_z_deg = 0.0;
  constexpr const char* kAxes[] = {"ΔX (м):", "ΔY (м):", "ΔZ (м):"};
  for (int a = 0; a < 3; ++a) {
    // The three offset fields share the id "##offset"; the pushed axis number keeps ImGui from
    // taking them for one widget.
    ImGui::PushID(a);
    ImGui::TextUnformatted(std::string(tr(kAxes[a])).c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110);
    ImGui::DragScalar("##offset", ImGuiDataType_Double, &t.translate[a], 0.02f, nullptr, nullptr,
                      "%.3f");
    ImGui::PopID();
  }
}

// The placement commands. Their labels leave out the pictographs the
// commands' names begin with, which the interface fonts have no glyphs for.
void placement_buttons(const PointCloud& cloud, std::size_t k, bool has_model,
                       CloudPanelRequests& requests) {
  // Each command is only recorded, with the card's index, for the caller to carry out. Those that
  // need the model to compare with are disabled without one; the reset, the object.json import and
  // the JSON copy stay available.
  labelled_button("Центр → Модель", has_model,
                  "Перенести ядро облака и отметку пола в центр здания", k, requests.center_cloud);
  ImGui::SameLine();
  labelled_button("Авто (ICP + пол Z)", has_model,
                  "Точное авто-выравнивание по стенам/перекрытиям (ICP) и посадке пола", k,
                  requests.align_cloud);
  labelled_button("По умолчанию", true, "Вернуть исходную посадку (0,0,0 или object.json)", k,
                  requests.reset_cloud);
  same_line_or_wrap(std::string(tr("По 2 точкам (план)")));
  labelled_button("По 2 точкам (план)", has_model,
                  "Указать P1,P2 на облаке и Q1,Q2 на стенах плана", k, requests.two_point_cloud);
  if (ImGui::Button("object.json…")) requests.object_json_cloud = k;
  hover_text("Загрузить rotate_z_deg + translate из object.json");
  same_line_or_wrap(std::string(tr("Копировать JSON")));
  // Unlike the other commands, this one does its work at the click: the request carries the
  // finished text and no index, so it describes the placement as it stands in this frame.
  if (ImGui::Button(std::string(tr("Копировать JSON")).c_str()))
    requests.copy_json = cloud_transform_json(cloud.title, placement_without_origin(cloud));
  same_line_or_wrap(std::string(tr("Проверить RMSE")));
  labelled_button("Проверить RMSE", has_model, nullptr, k, requests.check_rmse_cloud);
}

void placement_section(PointCloud& cloud, std::size_t k, bool has_model,
                       CloudPanelRequests& requests) {
  // The rows work on a copy so that the cloud changes only through set_transform, and only in a
  // frame where a value really differs. Writing into cloud.transform directly would bypass that
  // call and leave nothing to compare with.
  CloudTransform edited = cloud.transform;
  placement_rows(edited, k);
  if (!(edited == cloud.transform)) {
    cloud.set_transform(edited);
    requests.transform_edited = true;
  }
  // Drawn after the edit is applied, so a JSON copied in the same frame already holds the new
  // placement.
  placement_buttons(cloud, k, has_model, requests);
  if (cloud.summary) {
    const DeviationSummary& s = *cloud.summary;
    // The colour depends on the median alone, and the limit is inclusive: 60.0 mm is green and
    // 60.1 mm is amber, whatever the RMSE says.
    const ImVec4 colour = s.median <= 60.0 ? ImVec4(22 / 255.f, 163 / 255.f, 74 / 255.f, 1)
                                           : ImVec4(180 / 255.f, 83 / 255.f, 9 / 255.f, 1);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // The text contains percent signs of its own, so it goes in as the argument of "%s"; used as
    // the format itself, it would have them read as conversions.
    ImGui::TextWrapped("%s", tr_format("Совпадение с моделью ({0} точек): RMSE = {1} мм · медиана "
                                       "= {2} мм · в допуске 50 мм = {3}% · 150 мм = {4}%",
                                       s.count, rounded(s.rms), rounded(s.median),
                                       rounded(s.within_50), rounded(s.within_150))
                                 .c_str());
    ImGui::PopStyleColor();
  }
}

// Choosing a mode takes effect on the cloud at once. What follows differs: the deviation colours
// ask for an audit of this one cloud, while the other modes only raise gpu_revision to mark the
// colours as changed.
void color_row(PointCloud& cloud, std::size_t k, bool audit_allowed, CloudPanelRequests& requests) {
  ImGui::TextUnformatted(std::string(tr("Цвет:")).c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(155);
  const std::string id = "##cl_col" + std::to_string(k);
  if (ImGui::BeginCombo(id.c_str(), std::string(tr(color_mode_label(cloud.color_mode))).c_str())) {
    for (const CloudColorMode mode : {CloudColorMode::Rgb, CloudColorMode::Height,
                                      CloudColorMode::Deviation, CloudColorMode::Single}) {
      const bool needs_audit = mode == CloudColorMode::Deviation;
      // Disables the deviation entry alone; the other modes need no model. Begin and End run for
      // every entry, because ImGui requires the calls to be paired.
      ImGui::BeginDisabled(needs_audit && !audit_allowed);
      // Selectable also reports a click on the entry already chosen. The second condition ignores
      // that click, which would otherwise start another audit or raise the revision for nothing.
      if (ImGui::Selectable(std::string(tr(color_mode_label(mode))).c_str(),
                            mode == cloud.color_mode) &&
          mode != cloud.color_mode) {
        cloud.color_mode = mode;
        if (needs_audit)
          requests.audit = AuditRequest{AuditRequest::Scope::One, k, true};
        else
          ++cloud.gpu_revision;
      }
      ImGui::EndDisabled();
    }
    ImGui::EndCombo();
  }
  if (cloud.color_mode == CloudColorMode::Single) {
    ImGui::SameLine();
    // ImGui edits colours as floats from 0 to 1, so bytes are divided by 255 and multiplied back.
    // Rounding rather than truncating keeps untouched channels stable: 200 becomes about 0.784 and
    // returns as 200, even if the product lands just below it.
    float c[3] = {cloud.single_color[0] / 255.f, cloud.single_color[1] / 255.f,
                  cloud.single_color[2] / 255.f};
    if (ImGui::ColorEdit3("##single", c,
                          ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) {
      for (int a = 0; a < 3; ++a)
        cloud.single_color[a] = static_cast<std::uint8_t>(std::lround(c[a] * 255));
      ++cloud.gpu_revision;
    }
  }
}

// Draws one card and applies simple display changes directly to the cloud, while anything that
// concerns the view, the model or the list of clouds goes into `requests` under the index `k`.
void cloud_card_ui(PointCloud& cloud, std::size_t k, bool audit_allowed,
                   CloudPanelRequests& requests) {
  // All widget ids of the card hang below its index, so equal button texts on several cards do not
  // collide. The matching PopID is the last statement, and an early return in between would
  // unbalance the id stack.
  ImGui::PushID(static_cast<int>(k));
  bool visible = cloud.visible != 0;
  const std::string label = cloud.title + " [" + cloud.format + "]";
  if (ImGui::Checkbox(label.c_str(), &visible)) {
    // transform_edited is raised for a change of visibility too, not just for a new placement.
    cloud.visible = visible ? 1 : 0;
    requests.transform_edited = true;
  }
  ImGui::TextColored(
      kMuted, "%s",
      tr_format("Выборка: {0} из {1} точек", cloud.points.size(), cloud.source_points).c_str());
  if (ImGui::Button(std::string(tr("Показать в 3D")).c_str())) requests.zoom_to_cloud = k;
  same_line_or_wrap(std::string(tr("Границы по облаку")));
  if (ImGui::Button(std::string(tr("Границы по облаку")).c_str())) requests.bounds_to_cloud = k;
  same_line_or_wrap(std::string(tr("Удалить")));
  // Removal is only noted here. Erasing the cloud now would invalidate the reference this card
  // still uses and shift the clouds that cloud_list_ui has yet to draw.
  if (ImGui::Button(std::string(tr("Удалить")).c_str())) requests.remove_cloud = k;
  percent_slider_row("Непрозрачность облака", cloud.opacity);
  ImGui::TextUnformatted(std::string(tr("Плотность отображения")).c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90);
  const std::string density_id = "##cloud_density" + std::to_string(cloud.points_id);
  if (ImGui::BeginCombo(density_id.c_str(), density_label(cloud.display_step))) {
    for (const std::uint64_t step : kDensitySteps)
      if (ImGui::Selectable(density_label(step), step == cloud.display_step) &&
          step != cloud.display_step) {
        cloud.display_step = step;
        ++cloud.gpu_revision;
      }
    ImGui::EndCombo();
  }
  // The bounds are in feet and take in the current placement; 0.3048 turns them into metres, so 10
  // ft reads 3.05. They are taken before the placement rows run, so an edit made there shows here
  // a frame later.
  const CloudBounds b = cloud.world_bounds(cloud.transform);
  constexpr double kMetres = 0.3048;
  ImGui::TextColored(kMuted, "%s",
                     tr_format("Габариты (м): X [{0}..{1}]  Y [{2}..{3}]  Z [{4}..{5}]",
                               decimals(b.min[0] * kMetres, 2), decimals(b.max[0] * kMetres, 2),
                               decimals(b.min[1] * kMetres, 2), decimals(b.max[1] * kMetres, 2),
                               decimals(b.min[2] * kMetres, 2), decimals(b.max[2] * kMetres, 2))
                         .c_str());
  ImGui::TextUnformatted(std::string(tr("Размер точек, px:")).c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  float size = cloud.point_size;
  if (ImGui::SliderFloat("##point_size", &size, 1.0f, 8.0f, "%.1f")) {
    // Snaps to half pixels: 3.3 doubles to 6.6, rounds to 7 and gives 3.5, while 3.2 gives 3.0.
    cloud.point_size = std::round(size * 2.0f) / 2.0f;
  }
  color_row(cloud, k, audit_allowed, requests);
  ImGui::Separator();
  // ImGui builds the id only from "###" onwards, so the header stays open or closed when its
  // translated title changes. With the points' id in it, a cloud that moves into a removed one's
  // index does not inherit that one's open state.
  const std::string placement =
      std::string(tr("Привязка координат")) + "###placement" + std::to_string(cloud.points_id);
  // audit_allowed serves as has_model here: layers_tab_ui passes whether a model is open.
  if (ImGui::CollapsingHeader(placement.c_str()))
    placement_section(cloud, k, audit_allowed, requests);
  if (cloud.audit) {
    // The two figures have different bases: the measured count is set against the whole sample,
    // but the percentage against a.shown, the points within the calculation area.
    const DeviationAudit& a = *cloud.audit;
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(15 / 255.f, 23 / 255.f, 42 / 255.f, 1));
    ImGui::TextWrapped("%s", tr_format("Измерено {0} из {1} точек выборки. В допуске {2} мм: {3}% "
                                       "из {4} точек в области расчёта.",
                                       a.measured, cloud.points.size(), rounded(a.first_threshold),
                                       rounded(a.band0_percent), a.shown)
                                 .c_str());
    ImGui::PopStyleColor();
  }
  ImGui::PopID();
}

}  // namespace

// The index handed to each card is the cloud's position in point_clouds, so the requests are valid
// only until that vector changes.
void cloud_list_ui(CloudPanelState& state, bool audit_allowed, CloudPanelRequests& requests) {
  for (std::size_t k = 0; k < state.point_clouds.size(); ++k) {
    ImGui::Dummy({0, 6});
    framed_group([&] { cloud_card_ui(state.point_clouds[k], k, audit_allowed, requests); }, 6, 8);
  }
}

}  // namespace dorvek
