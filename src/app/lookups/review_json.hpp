#pragma once

// The JSON the deviation review stores of a captured 3D view.

#include <array>

#include "src/json/value.hpp"

namespace dorvek {

// The pose of a 3D view as the review captures it: the orbit pivot and the
// section box corners in feet, the orbit angles as the view keeps them.
struct ViewPose {
  std::array<float, 3> pivot{};
  float angle = 0;
  float tilt = 0;
  std::array<float, 3> lo{};
  std::array<float, 3> hi{};
};

// {"pivot": [..], "angle": a, "tilt": t, "lo": [..], "hi": [..]} with the
// points in metres.
json::JsonValue view_pose_json(const ViewPose& pose);

}  // namespace dorvek
