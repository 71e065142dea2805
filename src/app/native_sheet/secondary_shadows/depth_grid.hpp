#pragma once

// The sampling grid a section on a sheet is drawn and shaded on: at most
// 896 cells on the longer side of its crop box, each holding the nearest
// depth drawn at its centre. Lines are hidden against it and shadows are
// cast onto it.

#include <cstdint>
#include <vector>

namespace dorvek::native_sheet {

// The crop box in view feet: x along the view's right, y up, depth away
// from the viewer from the section plane (0) to `depth_max` (+infinity
// without back clipping).
struct ViewBounds {
  float x_min = 0, y_min = 0, depth_min = 0, x_max = 0, y_max = 0, depth_max = 0;
  friend bool operator==(const ViewBounds&, const ViewBounds&) = default;
};

struct DepthGrid {
  ViewBounds bounds;
  float cells_per_foot = 0;
  std::uint32_t cols = 1, rows = 1;
  std::vector<float> depth_all;     // every in-view triangle; +infinity where none
  std::vector<float> depth_opaque;  // opaque ones only; empty without a sun
};

// Both depth lists filled with +infinity (the opaque one only when asked).
DepthGrid make_depth_grid(const ViewBounds& bounds, bool opaque_depths);

}  // namespace dorvek::native_sheet
