/*
 * Turns a clash hit into a box round its zone or point, and the finished box into a camera
 * distance, so that a wider margin also moves the camera back until a limit holds it.
 */
#include "src/app/clashes/clash_focus.hpp"

#include <algorithm>
#include <cmath>

namespace dorvek {
namespace {

constexpr double kFeetPerMetre = 1 / 0.3048;
constexpr double kFarthestFt = 16.4042;  // 5 m

bool usable_zone(const quelmar::ClashFields& f) {
  bool larger = false;
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(f.zone_min[k]) || !std::isfinite(f.zone_max[k])) return false;
    if (!(f.zone_min[k] <= f.zone_max[k])) return false;
    if (f.zone_max[k] - f.zone_min[k] > 0.0001) larger = true;
  }
  return larger;
}

}  // namespace

double clash_box_margin_ft(std::optional<float> box_margin_m) {
  // This is the float 1.2f widened to double and put into feet; an exact 1.2 would give
  // 3.937007874. A missing margin thus equals the state's default of 1.2f.
  if (!box_margin_m) return 3.937008030458385;
  return std::max(static_cast<double>(*box_margin_m) * kFeetPerMetre, 0.5);
}

ClashFocusBox clash_focus_box(const quelmar::ClashHit& hit, double margin_ft) {
  const quelmar::ClashFields& f = hit.fields;
  const bool zone = usable_zone(f);
  ClashFocusBox box;
  for (int k = 0; k < 3; ++k) {
    box.min[k] = (zone ? f.zone_min[k] : f.point[k]) - margin_ft;
    box.max[k] = (zone ? f.zone_max[k] : f.point[k]) + margin_ft;
  }
  return box;
}

double clash_box_camera_distance(const ClashFocusBox& box, double current_distance) {
  const double diagonal =
      std::hypot(box.max[0] - box.min[0], box.max[1] - box.min[1], box.max[2] - box.min[2]);
  const double d = std::min(std::max(1.45 * diagonal, 4.0), kFarthestFt);
  // std::min would hand a NaN in its first place straight back, so it is caught before.
  if (std::isnan(current_distance)) return d;
  return std::min(current_distance, d);
}

}  // namespace dorvek
