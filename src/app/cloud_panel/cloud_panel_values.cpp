/*
 * Turns the panel's numbers and settings into display text, preset choices, visual styles, a
 * section plane and the decision to run an audit again. Results depend on the arguments and on
 * constant tables; functions that change something do so through reference parameters. For the
 * free plane, orient_section_to_camera can fill in the angles and origin, and
 * section_plane_from_controls then converts the controls to a plane in feet. It takes its origin
 * as a separate argument, so the caller chooses the anchor.
 */
#include "src/app/cloud_panel/cloud_panel_values.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dorvek {

std::string format_grouped_count(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string out;
  // The leading group has one to three digits: 1234567 has seven, so it starts with "1", then
  // "234" and "567". A length divisible by three must start with three, or the text would open
  // with a separator.
  const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits, 0, first);
  for (std::size_t k = first; k < digits.size(); k += 3) {
    out += "\u202F";
    out.append(digits, k, 3);
  }
  return out;
}

std::string count_share_text(std::uint64_t count, std::uint64_t total) {
  std::string out = format_grouped_count(count);
  if (total == 0) return out;
  char buf[64];
  // Multiplying as double avoids the overflow that count * 100 could hit in 64 bits.
  std::snprintf(buf, sizeof buf, "%.1f",
                static_cast<double>(count) * 100.0 / static_cast<double>(total));
  std::string share = buf;
  // The trim looks for a dot, so it must come before the change to a comma. It acts on the rounded
  // text: 2499 of 2500 is 99.96, which prints as "100.0" and reads 100.
  if (share.ends_with(".0")) share.resize(share.size() - 2);
  std::replace(share.begin(), share.end(), '.', ',');
  return out + " · " + share + "\u00A0%";
}

// The %g form drops trailing zeros, but from ten million up it switches to an exponent: 10000000
// reads "1e+07".
std::string shortest_decimal(double value) {
  char buf[64];
  // Seven significant digits hold every f32 threshold the scale stores.
  std::snprintf(buf, sizeof buf, "%.7g", value);
  return buf;
}

// The table is static, so the returned span stays valid after the call. Keep shown_up_to
// ascending, since budget_preset_shown takes the first match, and keep UINT64_MAX last so that any
// budget finds a preset.
std::span<const BudgetPreset> budget_presets() {
  static constexpr BudgetPreset kPresets[] = {
      {"250k (лёгкий браузер)", "250k (браузер)", 250000, 300000},
      {"450k (стандарт)", "450k (стандарт)", 450000, 550000},
      {"750k (плотный)", "750k (плотный)", 750000, 900000},
      {"1.2M (высокий)", "1.2M (высокий)", 1200000, 1400000},
      {"2.0M (ультра)", "2.0M (ультра)", 2000000, UINT64_MAX},
  };
  return kPresets;
}

const BudgetPreset& budget_preset_shown(std::uint64_t budget) {
  for (const BudgetPreset& p : budget_presets())
    if (budget <= p.shown_up_to) return p;
  return budget_presets().back();
}

const char* density_label(std::uint64_t step) {
  switch (step) {
    case 2: return "50%";
    case 4: return "25%";
    case 8: return "12,5%";
    default: return "100%";
  }
}

// EdgesOnly is ticked and locked whatever the flag says. Shaded reads as unticked even with the
// flag set, yet can be changed. The other styles follow the flag.
EdgeSwitch edge_switch(VisualStyle style, bool edges_shown) {
  return {style == VisualStyle::EdgesOnly || (edges_shown && style != VisualStyle::Shaded),
          style != VisualStyle::EdgesOnly};
}

void set_edge_switch(VisualStyle& style, bool& edges_shown, bool on) {
  edges_shown = on;
  // Under Shaded the flag alone would leave the switch unticked, so the style has to move too.
  // Switching off needs no such step, as the cleared flag unticks it.
  if (on && style == VisualStyle::Shaded) style = VisualStyle::ShadedWithEdges;
}

VisualStyle toggled_white_faces(VisualStyle style) {
  return style == VisualStyle::HiddenLine ? VisualStyle::ShadedWithEdges : VisualStyle::HiddenLine;
}

VisualStyle style_showing_colours(VisualStyle style) {
  return style == VisualStyle::EdgesOnly || style == VisualStyle::HiddenLine
             ? VisualStyle::ShadedWithEdges
             : style;
}

bool take_heat_map_colours(DeviationScale& scale) {
  // The four bands are compared as a set, so a single colour changed by the user blocks the
  // replacement. Once replaced they differ from the defaults, and a second call returns false.
  if (scale.bands != DeviationScale{}.bands) return false;
  scale.bands = {{{33, 147, 136}, {233, 197, 82}, {236, 124, 56}, {185, 46, 81}}};
  return true;
}

std::span<const CategoryPreset> category_presets() {
  static const CategoryPreset kPresets[] = {
      {"Все", {}},
      {"Стены/Плиты", {"Стены", "Перекрытия", "Крыши"}},
      {"Окна/Двери", {"Окна", "Двери", "Витражи"}},
      {"ОВК/Трубы", {"Инженерные системы"}},
      {"Конструктив", {"Колонны", "Балки", "Фундаменты", "Лестницы"}},
  };
  return kPresets;
}

std::optional<SectionPlane> section_plane_from_controls(const CloudSection& section,
                                                        const std::array<float, 3>& origin) {
  constexpr float kRadians = 0.017453292f;
  constexpr float kFeetPerMetre = 3.28084f;
  const float a = section.azimuth_deg * kRadians;
  const float t = section.tilt_deg * kRadians;
  // Tilt is measured up from the horizontal: zero azimuth and tilt give +X, and a tilt of 90°
  // gives +Z for any azimuth.
  const glm::vec3 n{std::cos(t) * std::cos(a), std::cos(t) * std::sin(a), std::sin(t)};
  const float o = section.offset_m * kFeetPerMetre;
  const glm::vec3 p = glm::vec3(origin[0], origin[1], origin[2]) + o * n;
  // A non-finite angle, offset or origin ends up in the point or the normal, so this one loop
  // catches them all.
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(p[k]) || !std::isfinite(n[k])) return std::nullopt;
  if (std::max({std::abs(n.x), std::abs(n.y), std::abs(n.z)}) == 0.0f) return std::nullopt;
  SectionPlane plane;
  if (section.thin_slice) {
    const float thickness = section.thickness_m * kFeetPerMetre;
    // The limit is in feet, after conversion: 0.001 m is about 0.0033 ft and passes. NaN needs the
    // explicit test because it compares false with any limit.
    if (!std::isfinite(thickness) || thickness < 0.001f) return std::nullopt;
    plane.slab = true;
    plane.thickness = thickness;
  }
  plane.point = p;
  plane.normal = n / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  return plane;
}

void orient_section_to_camera(CloudSection& section, const std::array<float, 3>& target, float yaw,
                              float pitch, float distance) {
  glm::vec3 d{distance * std::cos(yaw) * std::cos(pitch),
              distance * std::sin(yaw) * std::cos(pitch), distance * std::sin(pitch)};
  const float inverse = 1.0f / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // A zero distance makes the inverse infinite. The direction then falls back to zero, and both
  // angles come out as 0 instead of NaN.
  d = std::isfinite(inverse) && inverse > 0.0f ? d * inverse : glm::vec3(0.0f);
  constexpr float kDegrees = 57.29578f;
  section.azimuth_deg = std::atan2(d.y, d.x) * kDegrees;
  // Rounding can push a unit component just past 1, where asin would return NaN.
  section.tilt_deg = std::asin(std::clamp(d.z, -1.0f, 1.0f)) * kDegrees;
  section.origin = target;
  section.origin_set = true;
}

// The distance limit is left out because audit_rerun compares it separately: a changed limit may
// call for measuring again, while these two settings only call for another run.
bool AuditSettings::same_scale_and_colouring(const AuditSettings& other) const {
  return scale == other.scale && color_elements_by_match == other.color_elements_by_match;
}

AuditRerun audit_rerun(const AuditSettings& before, const AuditSettings& now, bool has_request,
                       bool transform_edited) {
  const std::optional<double>& l0 = before.distance_limit;
  const std::optional<double>& l1 = now.distance_limit;
  // Removing the limit is decided first, so a request in the same frame can't turn it into a new
  // measurement.
  if (l0 && !l1) return {true, false};
  // A limit set where there was none counts as changed, just like a move from 1.5 to 2.0.
  const bool changed = (!l0 && l1) || (l0 && l1 && *l0 != *l1);
  if (has_request) return {true, changed};
  if (changed) return {true, true};
  return {transform_edited || !before.same_scale_and_colouring(now), false};
}

std::size_t apply_hiding_threshold(std::vector<PointCloud>& clouds, bool only_above_first,
                                   const DeviationScale& scale) {
  const std::optional<float> wanted =
      only_above_first ? std::optional<float>(scale.thresholds[0]) : std::nullopt;
  std::size_t redrawn = 0;
  for (PointCloud& cloud : clouds) {
    // Skipping equal values keeps the revision still, so calling this repeatedly with the same
    // settings causes no redraws.
    if (cloud.hide_deviation_at_most == wanted) continue;
    cloud.hide_deviation_at_most = wanted;
    // Clouds in other colour modes still store the threshold, but their revision stays put.
    if (cloud.color_mode == CloudColorMode::Deviation) {
      ++cloud.gpu_revision;
      ++redrawn;
    }
  }
  return redrawn;
}

}  // namespace dorvek
