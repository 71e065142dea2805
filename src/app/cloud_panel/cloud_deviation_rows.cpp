// The deviation scale's rows: how the model is coloured beside the audit,
// a row per band with its colour, upper threshold and share of the measured
// points, the points without a measurement, the distance limit and the
// switch that leaves only points above the first threshold.

#include <algorithm>
#include <array>

#include <imgui.h>

#include "src/app/cloud_panel/cloud_panel_parts.hpp"
#include "src/i18n/tr.hpp"
#include "src/view3d/view3d.hpp"

namespace dorvek {

namespace {

// `measured` is the sum of the four bands and the denominator of every share, so the shares add up
// to the whole. Points without a measurement are counted apart and do not lower them.
struct BandCounts {
  std::array<std::uint64_t, 4> bands{};
  std::uint64_t measured = 0;
  std::uint64_t unmeasured = 0;
};

// Sums over the shown clouds whose audit still fits the model on screen.
std::optional<BandCounts> counted_clouds(const CloudPanelState& state, AppServices& services) {
  // No value means there is nothing to count: no model, clouds switched off in 3D, or no cloud
  // that passes the checks below. The rows are then drawn without figures.
  const Model* model = services.model();
  if (!model || !services.view3d_state().clouds_shown) return std::nullopt;
  const std::unordered_set<std::int64_t>& hidden_now = services.hidden_elements();
  // audited_clouds is given an ordered set of ElementId, while the service keeps an unordered one
  // of plain integers, hence the copy.
  const std::set<ElementId> hidden(hidden_now.begin(), hidden_now.end());
  std::optional<BandCounts> out;
  for (const std::size_t k : audited_clouds(state.point_clouds, *model, hidden)) {
    const PointCloud& cloud = state.point_clouds[k];
    if (!cloud_shown(cloud) || !cloud.audit) continue;
    // Created at the first cloud that counts, which keeps "no audit" apart from an audit whose
    // bands are all zero.
    if (!out) out.emplace();
    for (int b = 0; b < 4; ++b) out->bands[b] += cloud.audit->points_per_band[b];
    // Both numbers are unsigned, so the difference is taken only when it is positive; 900 points
    // against 1000 measured would otherwise wrap to a huge count.
    if (cloud.points.size() > cloud.audit->measured)
      out->unmeasured += cloud.points.size() - cloud.audit->measured;
  }
  if (out)
    for (const std::uint64_t n : out->bands) out->measured += n;
  return out;
}

// Returns true only in a frame where the colour was edited, and leaves the bytes alone otherwise.
// The clamp keeps the conversion to a byte in range; 0.5 becomes 127.5 and is stored as 128.
bool colour_button(const char* id, std::array<std::uint8_t, 3>& rgb) {
  float c[3] = {rgb[0] / 255.f, rgb[1] / 255.f, rgb[2] / 255.f};
  if (!ImGui::ColorEdit3(id, c, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel))
    return false;
  for (int k = 0; k < 3; ++k)
    rgb[k] = static_cast<std::uint8_t>(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255));
  return true;
}

// Continues the current line, so it must directly follow the row's last widget.
void share_label(std::uint64_t count, std::uint64_t total) {
  ImGui::SameLine();
  ImGui::TextColored({36 / 255.f, 51 / 255.f, 63 / 255.f, 1}, "%s",
                     count_share_text(count, total).c_str());
  hover_text("Количество и доля от всех измеренных точек рабочей выборки видимых облаков.");
}

void colouring_rows(CloudPanelState& state, AppServices& services) {
  ImGui::TextUnformatted(std::string(tr("Расстояние до поверхности BIM")).c_str());
  View3d& camera = services.camera_3d();
  // The checkbox has already written the new value when the second condition reads it, so the
  // block runs on ticking and not on unticking. Ticking either switch clears the other, but both
  // may be off.
  if (ImGui::Checkbox(std::string(tr("Раскраска элементов по совпадению")).c_str(),
                      &state.color_elements_by_match) &&
      state.color_elements_by_match) {
    state.neutral_bim_color_on = false;
    camera.visual_style = style_showing_colours(camera.visual_style);
  }
  if (ImGui::Checkbox(std::string(tr("Выбранный цвет модели")).c_str(),
                      &state.neutral_bim_color_on) &&
      state.neutral_bim_color_on) {
    state.color_elements_by_match = false;
    camera.visual_style = style_showing_colours(camera.visual_style);
  }
  if (state.neutral_bim_color_on) {
    ImGui::SameLine();
    (void)colour_button("##neutral_bim", state.neutral_bim_color);
  }
}

// Three thresholds bound four bands: the loop draws the bands that have an upper threshold, and
// the fourth, open-ended one follows by itself with t[2] as its lower limit.
void band_rows(CloudPanelState& state, const std::optional<BandCounts>& counts) {
  DeviationScale& scale = state.deviation_scale;
  std::array<float, 3>& t = scale.thresholds;
  for (int n = 0; n < 3; ++n) {
    ImGui::PushID(n);
    (void)colour_button("##band", scale.bands[n]);
    ImGui::SameLine();
    const std::string label =
        n == 0 ? std::string(tr("До")) : tr_format("> {0} до", shortest_decimal(t[n - 1]));
    ImGui::TextUnformatted(label.c_str());
    ImGui::SameLine();
    // Each threshold may move only between its neighbours, which keeps the three in ascending
    // order. With 50, 100 and 150 the middle one stays within 50 to 150; the outer ones stop at
    // 0.1 and 10000000. AlwaysClamp applies the limits to typed values as well.
    const float lo = n == 0 ? 0.1f : t[n - 1];
    const float hi = n == 2 ? 10000000.0f : t[n + 1];
    ImGui::SetNextItemWidth(90);
    const std::string format = "%g" + std::string(tr(" мм"));
    ImGui::DragFloat("##threshold", &t[n], 1.0f, lo, hi, format.c_str(),
                     ImGuiSliderFlags_AlwaysClamp);
    hover_text("Верхний порог включён в этот диапазон.");
    if (counts) share_label(counts->bands[n], counts->measured);
    ImGui::PopID();
  }
  (void)colour_button("##band3", scale.bands[3]);
  ImGui::SameLine();
  ImGui::TextUnformatted(tr_format("Свыше {0} мм", shortest_decimal(t[2])).c_str());
  if (counts) share_label(counts->bands[3], counts->measured);
  (void)colour_button("##nodata", scale.no_data);
  ImGui::SameLine();
  // This row shows a bare count without a share, since these points are not part of the
  // denominator.
  ImGui::TextUnformatted(
      (counts ? tr_format("Без замера · {0}", format_grouped_count(counts->unmeasured))
              : std::string(tr("Без замера")))
          .c_str());
  hover_text("Точки рабочей выборки без измеримого расстояния до BIM. Их нет в знаменателе долей.");
}

void limit_rows(CloudPanelState& state, CloudPanelRequests& requests) {
  bool limited = state.audit_distance_limit.has_value();
  // Ticking starts at 0.8 m, and unticking drops the value, so a limit set earlier is not
  // remembered.
  if (ImGui::Checkbox(std::string(tr("Точки в пределах расстояния")).c_str(), &limited))
    state.audit_distance_limit = limited ? std::optional<double>(0.8) : std::nullopt;
  if (state.audit_distance_limit) {
    double& limit = *state.audit_distance_limit;
    ImGui::SetNextItemWidth(90);
    // The drag works on a float copy that is written back only when it moves. Copying it back
    // every frame would turn a preset of 0.3 into the nearest float, about 0.30000001.
    float shown = static_cast<float>(limit);
    const std::string format = "%.2f" + std::string(tr(" м"));
    if (ImGui::DragFloat("##distance_limit", &shown, 0.01f, 0.1f, 10.0f, format.c_str(),
                         ImGuiSliderFlags_AlwaysClamp))
      limit = shown;
    for (const double preset : {0.3, 0.8, 1.5}) {
      ImGui::SameLine();
      if (ImGui::SmallButton(tr_format("{0}м", decimals(preset, 1)).c_str())) limit = preset;
    }
  }
  ImGui::Checkbox(std::string(tr("Только выше первого порога")).c_str(),
                  &state.only_above_first_threshold);
  hover_text("Для тепловых цветов скрывает точки в допуске и точки без замера.");
  ImGui::SameLine();
  if (ImGui::Button(std::string(tr("Очистить карту")).c_str())) requests.clear_map = true;
}

}  // namespace

// The sums are gathered only while the scale is expanded. The colouring switches above it and the
// limit rows below stay visible when it is collapsed.
void deviation_scale_section(CloudPanelState& state, AppServices& services,
                             CloudPanelRequests& requests) {
  colouring_rows(state, services);
  if (section_header("Шкала отклонений", state.collapsed_sections)) {
    const std::optional<BandCounts> counts = counted_clouds(state, services);
    const ImVec4 ink{36 / 255.f, 51 / 255.f, 63 / 255.f, 1};
    if (counts)
      ImGui::TextColored(ink, "%s",
                         tr_format("Измерено {0}", format_grouped_count(counts->measured)).c_str());
    else
      ImGui::TextColored(ink, "%s", std::string(tr("Нет замеров для видимых облаков")).c_str());
    hover_text(
        "Рабочая выборка проверенных облаков, показанных в 3D. Доли рассчитаны от измеренных "
        "точек. Сечение, плотность и фильтры отображения на числа не влияют.");
    band_rows(state, counts);
  }
  limit_rows(state, requests);
}

}  // namespace dorvek
