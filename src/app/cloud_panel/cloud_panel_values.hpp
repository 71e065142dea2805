#pragma once

// The plain rules behind the analysis panel's widgets: how counts and
// shares read, which budget preset a value shows as, how the edge switch
// and the white-faces toggle move the visual style, when the heat map takes
// its own colours, the free section plane from its controls, and when an
// audit must run again. They keep no state and draw nothing, so the panel
// code stays a list of widgets and each rule is checked on its own.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/point_cloud/deviation/deviation_scale.hpp"
#include "src/point_cloud/point_cloud.hpp"
#include "src/view3d/section_box_ops.hpp"
#include "src/view3d/visual_style.hpp"

namespace dorvek {

// Digits in groups of three from the right, split by U+202F.
std::string format_grouped_count(std::uint64_t count);
// The grouped count, and with a positive total " · " and its share with one
// decimal (a trailing ",0" dropped, a decimal comma), a no-break space, "%".
std::string count_share_text(std::uint64_t count, std::uint64_t total);
// 50 as "50", 12.5 as "12.5": no trailing zeros.
std::string shortest_decimal(double value);

struct BudgetPreset {
  const char* entry;  // the popup's text
  const char* shown;  // the closed combo box's text
  std::uint64_t value;
  std::uint64_t shown_up_to;  // the largest budget shown by this preset
};
std::span<const BudgetPreset> budget_presets();
// The preset whose closed text a budget shows.
const BudgetPreset& budget_preset_shown(std::uint64_t budget);

// "100%", "50%", "25%", "12,5%" by display step; any other step is "100%".
const char* density_label(std::uint64_t step);
inline constexpr std::array<std::uint64_t, 4> kDensitySteps{1, 2, 4, 8};

// The "Кромки" switch: its tick, whether it may be changed, and the style
// and edge flag after the user set it to `on`.
struct EdgeSwitch {
  bool ticked = false;
  bool enabled = false;
};
EdgeSwitch edge_switch(VisualStyle style, bool edges_shown);
void set_edge_switch(VisualStyle& style, bool& edges_shown, bool on);
// "Каркас/Скрыть заливку": hidden lines and shaded-with-edges alternate;
// every other style goes to hidden lines.
VisualStyle toggled_white_faces(VisualStyle style);
// A wire frame or hidden lines become shaded with edges, so the model's
// colours can be seen; other styles stay.
VisualStyle style_showing_colours(VisualStyle style);

// The heat map's own band colours replace the scale's only while its four
// band colours are still the defaults; true when they were replaced.
bool take_heat_map_colours(DeviationScale& scale);

// The category labels each filter preset keeps visible; empty for "Все".
struct CategoryPreset {
  const char* button;
  std::vector<std::string> kept;
};
std::span<const CategoryPreset> category_presets();

// The free section plane's controls, degrees and metres; the origin in feet.
struct CloudSection {
  bool active = false;  // the plane cuts the 3D view now
  bool origin_set = false;
  std::array<float, 3> origin{};
  float azimuth_deg = 0.0f;
  float tilt_deg = 0.0f;
  float offset_m = 0.0f;
  float thickness_m = 0.3f;
  bool thin_slice = false;
};
// None when the plane is not finite or the slab thinner than 0.001 ft.
std::optional<SectionPlane> section_plane_from_controls(const CloudSection& section,
                                                        const std::array<float, 3>& origin);
// Points the plane's normal from `target` to the eye of an orbit camera.
void orient_section_to_camera(CloudSection& section, const std::array<float, 3>& target, float yaw,
                              float pitch, float distance);

// What the audit re-run rules decide for a frame: whether to run (with the
// frame's request, or none) and whether to measure again.
struct AuditRerun {
  bool run = false;
  bool remeasure = false;
};
struct AuditSettings {
  std::optional<double> distance_limit;
  DeviationScale scale;
  bool color_elements_by_match = true;
  bool same_scale_and_colouring(const AuditSettings& other) const;
};
AuditRerun audit_rerun(const AuditSettings& before, const AuditSettings& now, bool has_request,
                       bool transform_edited);

// Copies the hiding threshold into every cloud; a cloud in deviation colours
// whose threshold changed is redrawn. The count of redrawn clouds.
std::size_t apply_hiding_threshold(std::vector<PointCloud>& clouds, bool only_above_first,
                                   const DeviationScale& scale);

}  // namespace dorvek
