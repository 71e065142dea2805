/*
 * Carries 2D points from a drawing's axes to the screen, one result per point in the same order. A
 * point goes through the drawing's origin and axes, the view's centre, basis and scale, the
 * quarter turn, and the offset from the paper centre, and is then zoomed about the screen centre.
 */
#include "src/app/lookups/viewport_points.hpp"

namespace dorvek {

// The point (3, 4) becomes (4, -3) for orientation 1 and (-4, 3) for any other value but 0.
std::array<double, 2> viewport_quarter_turn(int orientation, std::array<double, 2> point) {
  const auto [x, y] = point;
  if (orientation == 0) return point;
  if (orientation == 1) return {y, -x};
  return {-y, x};
}

std::vector<std::array<float, 2>> viewport_points_to_screen(
    std::span<const std::array<double, 2>> points, const DrawingAxes& drawing,
    const ViewFrame& view, const SheetViewportPlacement& viewport, const PaperRect& paper,
    const SheetScreenRect& screen) {
  const double paper_cx = (paper.corner_a[0] + paper.corner_b[0]) / 2;
  const double paper_cy = (paper.corner_a[1] + paper.corner_b[1]) / 2;
  const float screen_cx = (screen.corner_a[0] + screen.corner_b[0]) / 2;
  const float screen_cy = (screen.corner_a[1] + screen.corner_b[1]) / 2;
  std::vector<std::array<float, 2>> out;
  out.reserve(points.size());
  for (const auto& [u, v] : points) {
    const double px = drawing.origin[0] + u * drawing.u_axis[0] + v * drawing.v_axis[0];
    const double py = drawing.origin[1] + u * drawing.u_axis[1] + v * drawing.v_axis[1];
    const double dx = px - view.centre[0];
    const double dy = py - view.centre[1];
    const auto [x, y] = viewport_quarter_turn(
        viewport.orientation, {view.scale * (view.basis[0][0] * dx + view.basis[0][1] * dy),
                               view.scale * (view.basis[1][0] * dx + view.basis[1][1] * dy)});
    // The paper centre is subtracted in double before narrowing, so float rounding applies to the
    // smaller centred value.
    const auto paper_x = static_cast<float>(x + viewport.offset[0] - paper_cx);
    const auto paper_y = static_cast<float>(y + viewport.offset[1] - paper_cy);
    out.push_back({paper_x * screen.zoom + screen_cx, paper_y * screen.zoom + screen_cy});
  }
  return out;
}

}  // namespace dorvek
