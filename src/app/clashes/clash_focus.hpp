#pragma once

// Where the 3D view goes to show a clash: the section box around its zone
// with the window's margin, and the camera distance that frames it. Model
// coordinates in feet; the caller maps them into the view's own.

#include <optional>

#include "quelmar/clash/clash_detector.hpp"

namespace dorvek {

struct ClashFocusBox {
  quelmar::Vec3 min{};
  quelmar::Vec3 max{};
};

// The margin in feet: 1.2 m without a clash state, else the window's
// margin, at least 0.5 ft.
double clash_box_margin_ft(std::optional<float> box_margin_m);

// The clash zone (the single clash point when the zone is not finite, is
// inverted on an axis or is no larger than 0.0001 ft on every axis) grown
// by the margin on every side.
ClashFocusBox clash_focus_box(const quelmar::ClashHit& hit, double margin_ft);

// The camera distance that frames the box: 1.45 × its diagonal, held to
// 4 .. 16.4042 ft (5 m), and never farther than the current distance (a
// current distance that is not a number takes it).
double clash_box_camera_distance(const ClashFocusBox& box, double current_distance);

}  // namespace dorvek
