#pragma once

// Where the points of a drawing placed in a sheet viewport land on the
// screen: drawing axes to plan, plan to the view's frame, the viewport's
// quarter turn, then the paper and the screen's zoom.

#include <array>
#include <span>
#include <vector>

namespace dorvek {

// The drawing's local (u, v) axes in plan coordinates.
struct DrawingAxes {
  std::array<double, 2> origin{};
  std::array<double, 2> u_axis{1, 0};
  std::array<double, 2> v_axis{0, 1};
};

// The placed view: plan point to paper offset is scale × basis × (p − centre).
struct ViewFrame {
  std::array<double, 2> centre{};
  std::array<std::array<double, 2>, 2> basis{{{1, 0}, {0, 1}}};  // rows
  double scale = 1;
};

struct SheetViewportPlacement {
  // 0 none, 1 a quarter turn clockwise, anything else counter-clockwise.
  int orientation = 0;
  std::array<double, 2> offset{};  // on the paper
};

// Two opposite corners; only their mean is used.
struct PaperRect {
  std::array<double, 2> corner_a{};
  std::array<double, 2> corner_b{};
};

// The sheet as the screen shows it: two opposite corners and the zoom.
struct SheetScreenRect {
  std::array<float, 2> corner_a{};
  std::array<float, 2> corner_b{};
  float zoom = 1;
};

// The viewport's quarter turn of a paper offset: 0 keeps it, 1 turns it a
// quarter clockwise, (x, y) to (y, −x), any other value the other way.
std::array<double, 2> viewport_quarter_turn(int orientation, std::array<double, 2> point);

// One screen point per local point, in input order. The paper position is
// made relative to the paper's centre before it is narrowed to float, so
// large sheet coordinates keep their precision on screen.
std::vector<std::array<float, 2>> viewport_points_to_screen(
    std::span<const std::array<double, 2>> points, const DrawingAxes& drawing,
    const ViewFrame& view, const SheetViewportPlacement& viewport, const PaperRect& paper,
    const SheetScreenRect& screen);

}  // namespace dorvek
