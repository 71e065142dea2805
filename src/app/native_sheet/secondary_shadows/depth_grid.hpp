#pragma once

// The sampling grid a section on a sheet is drawn and shaded on: at most
// 896 cells on the longer side of its crop box, each holding the nearest
// depth drawn at its centre. Lines are hidden against it and shadows are
// cast onto it.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace dorvek::native_sheet {

// The crop box in view feet: x along the view's right, y up, depth away
// from the viewer from the section plane (0) to `depth_max` (+infinity
// without back clipping).
struct ViewBounds {
  float x_min = 0, y_min = 0, depth_min = 0, x_max = 0, y_max = 0, depth_max = 0;
  friend bool operator==(const ViewBounds&, const ViewBounds&) = default;
};

// How a camera's depths are kept: what lies nearer than `near` (feet from
// the eye along the view) or farther than `far` is clipped off, and the
// depth grid holds R·R/front − R·R/d, which falls linearly across the paper
// as a surface recedes (a plain depth does not) and grows as d near R does;
// `front` is no farther than anything the view shows, so that it is never
// negative. Its x and y are the eye's scaled out to R: a point at d feet
// lands at R/d times its offset across the view.
struct CameraDepth {
  double reference = 0;  // R
  double near = 0, front = 0;
  double far = std::numeric_limits<double>::infinity();
  friend bool operator==(const CameraDepth&, const CameraDepth&) = default;
};

struct DepthGrid {
  ViewBounds bounds;
  float cells_per_foot = 0;
  std::uint32_t cols = 1, rows = 1;
  std::vector<float> depth_all;            // every in-view triangle; +infinity where none
  std::vector<float> depth_opaque;         // opaque ones only; empty without a sun
  std::optional<CameraDepth> perspective;  // a camera's grid
};

// Both depth lists filled with +infinity (the opaque one only when asked).
DepthGrid make_depth_grid(const ViewBounds& bounds, bool opaque_depths);

// The point a cell's centre holds at a depth the grid keeps, in the view's
// own frame: x, y and depth in feet, a camera's true size about its eye.
// Shadows are cast there, where the sun's rays are parallel.
std::array<float, 3> grid_surface_point(const DepthGrid& grid, std::size_t cell, float depth);
// The distance from the viewer, in feet, of a depth the grid keeps.
float grid_true_depth(const DepthGrid& grid, float depth);

}  // namespace dorvek::native_sheet
