#pragma once

// The four compass elevations a freshly opened model gets: North, South,
// East and West, each a marker just outside the building looking at its
// face, numbered from the first view number on. The margin is 12 % of the
// building's longer side, at least 10 ft. A building box with a non-finite
// or inverted extent counts as empty and the views stand around the empty
// model's default box, so no view is ever placed at not-a-number.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/view3d/scene_input.hpp"
#include "src/view3d/section_camera.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

struct CompassElevation {
  std::string name;
  // The interface text a default view is named with, and the name it gave
  // in the language last shown: a view still so named follows the
  // interface language (default_elevations_follow_language); one the user
  // renamed keeps the new name.
  std::string_view name_key;
  std::string keyed_name;
  std::uint32_t number = 0;
  ElevationView elevation;  // the camera and the plan line, marker first
};

inline constexpr double kElevationMinMarginFt = 10.0;

// `building` is the plan box of the building in feet (Model::building_bounds).
std::vector<CompassElevation> default_elevation_views(const View3dState& state,
                                                      const SceneModel& model,
                                                      const ModelBox& building,
                                                      std::uint32_t first_number);

// Gives the default views that still bear their default name that name in
// the current interface language, after the user chose another.
void default_elevations_follow_language(std::vector<CompassElevation>& elevations);

}  // namespace dorvek
