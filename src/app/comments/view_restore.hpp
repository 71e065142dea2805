#pragma once

// Framing a view again on an issue's anchor: the plan's pan and zoom, or
// the 3D camera's direction, projection, section box and distance, from the
// stored view context and the anchor's padded box. Opening the tab itself
// is the window's.

#include <array>
#include <optional>

#include "src/app/services/view_ref.hpp"
#include "src/review_issues/anchor.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

// An axis-aligned box in metres.
struct BoxM {
  PointM min{};
  PointM max{};
  friend bool operator==(const BoxM&, const BoxM&) = default;
};

// The anchor's box padded on every side by max(0.75 m, 12 % of its largest
// extent), which is what a shown issue is framed on.
BoxM focus_box(const BoxM& bounds);

// A plan framed on a box: its centre and zoom, and the box in feet that the
// plan keeps as its focus.
struct PlanFraming {
  std::array<double, 2> center_mm{0, 0};
  double points_per_mm = 0;
  std::array<double, 3> focus_min_ft{};
  std::array<double, 3> focus_max_ft{};
};

// `canvas` is the plan's last canvas size in points; a plan never drawn is
// taken as 1200 × 800. Each axis counts at least one metre.
PlanFraming frame_plan_on_box(const BoxM& box, std::optional<std::array<float, 2>> canvas);

// The main 3D view or a saved one: direction and projection from the stored
// camera where usable, the stored section box (switched off when unusable),
// then the target and distance on `box`; without a box nothing changes.
void restore_3d_camera(const View3dState& state, const ViewContext& context,
                       const std::optional<BoxM>& box, View3d& view);

// An elevation or section keeps its own direction: only target and distance.
void frame_section_camera(const View3dState& state, const BoxM& box, View3d& view);

}  // namespace dorvek
