#pragma once

// A section's shadow settings as its view record keeps them: the display
// manager's shadow switches and lights, and the sun-and-shadow element
// they name. A missing, ill-typed or out-of-range field turns the layer
// off; nothing is clamped and nothing is reported.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"

namespace dorvek::native_sheet {

struct SunShadowSettings {
  std::optional<std::int64_t> ground_plane_level;
  std::array<float, 3> sun_direction{};  // towards the sun, view x, y, depth
  std::uint8_t shadow_intensity = 0;     // 0..100
  friend bool operator==(const SunShadowSettings&, const SunShadowSettings&) = default;
};

// The display manager's lights, when its cast shadows are on.
const quelmar::Object* view_lights(const quelmar::DecodedRecord& view,
                                   const quelmar::ClassTable& classes);
// The sun-and-shadow element the lights name (a positive id).
std::optional<std::int64_t> sun_and_shadow_settings_id(const quelmar::DecodedRecord& view,
                                                       const quelmar::ClassTable& classes);
// The sun of a section or elevation whose settings are fixed to the view;
// `settings` is the root object of the element the lights name.
std::optional<SunShadowSettings> read_sun_shadow_settings(const quelmar::DecodedRecord& view,
                                                          const quelmar::ClassTable& classes,
                                                          const quelmar::Object& settings);
// The ambient light's intensity (0..100), when ambient shadows are on.
std::optional<std::uint8_t> ambient_shadow_intensity(const quelmar::DecodedRecord& view,
                                                     const quelmar::ClassTable& classes);

// "cast shadows" and "ambient shadows" for each display manager of the
// view that turns them on.
std::vector<std::string> shadow_layer_labels(const quelmar::DecodedRecord& view,
                                             const quelmar::ClassTable& classes);

}  // namespace dorvek::native_sheet
