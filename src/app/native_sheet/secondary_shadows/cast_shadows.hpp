#pragma once

// Cast shadows of a section on a sheet, on the view's sampling grid: the
// opaque model triangles are seen from the sun (light space), kept in a
// box tree, and every grid cell holding an opaque surface asks whether a
// triangle lies between it and the sun. The shaded cells, merged with the
// ambient layer, are painted as rectangles under the view's lines.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/app/native_sheet/secondary_shadows/depth_grid.hpp"

namespace dorvek::native_sheet {

using ViewPoint = std::array<float, 3>;  // view x, y, depth (feet)

// Light space: (U·p, V·p, L·p) for a view point p; a larger w is nearer
// the sun.
struct LightFrame {
  ViewPoint l{}, u{}, v{};
};
// `sun` points towards the sun, unit length, in view coordinates.
LightFrame light_frame(const ViewPoint& sun);

struct ShadowTriangle {
  float u = 0, v = 0, w = 0;        // the first vertex
  float e1u = 0, e1v = 0, e1w = 0;  // to the second
  float e2u = 0, e2v = 0, e2w = 0;  // to the third
  float inverse_doubled_area = 0;   // of the (u, v) triangle
};

struct ShadowCasters {
  LightFrame frame;
  std::vector<ShadowTriangle> triangles;
};

// Adds the triangle unless a light coordinate is not finite or it is seen
// edge-on from the sun.
void push_shadow_triangle(ShadowCasters& casters, const std::array<ViewPoint, 3>& triangle);
// Adds what of the triangle lies between the section plane and
// `depth_max`, as a fan of triangles.
void clip_shadow_triangle(ShadowCasters& casters, const std::array<ViewPoint, 3>& triangle,
                          float depth_max);

// Whether an element whose view box lies outside the crop box throws a
// shadow into it: the box swept away from the sun meets the crop box.
bool shadow_sweep_reaches(const ViewPoint& sun, const ViewPoint& box_min, const ViewPoint& box_max,
                          const ViewBounds& bounds);

// The casters' box tree: leaves of at most 12 triangles.
struct ShadowNode {
  std::uint32_t first = 0, end = 0;
  std::array<std::uint32_t, 2> children{};  // both 0 in a leaf
  std::array<float, 3> min{}, max{};        // u, v, w
};
// Reorders the triangles as the tree keeps them.
std::vector<ShadowNode> build_shadow_bvh(std::vector<ShadowTriangle>& triangles);
// Whether a triangle nearer the sun covers the light-space point.
bool shadow_occluded(const std::vector<ShadowNode>& nodes,
                     std::span<const ShadowTriangle> triangles, const std::array<float, 3>& uvw);

// One byte per grid cell: the intensity's shade where an opaque surface
// lies in shadow, 255 elsewhere. The casters are in the frame the cells'
// points are taken to (`grid_surface_point`): a camera's about its eye.
std::vector<std::uint8_t> cast_shadow_mask(ShadowCasters casters, const DepthGrid& grid,
                                           std::uint8_t shadow_intensity);

// The darker byte of each cell where both layers were computed, else the
// one that was; empty with neither.
std::vector<std::uint8_t> merge_shadow_masks(std::optional<std::vector<std::uint8_t>> cast,
                                             std::optional<std::vector<std::uint8_t>> ambient);

// In view feet, not scaled nor turned onto the sheet; `shade` is never 255.
struct ShadowRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::uint8_t shade = 0;
  friend bool operator==(const ShadowRect&, const ShadowRect&) = default;
};

// Each row's runs of one shade, a run equal to one of the row below it
// growing that rectangle instead; none for a mask not of the grid's size.
std::vector<ShadowRect> mask_to_shadow_rects(const DepthGrid& grid,
                                             std::span<const std::uint8_t> mask);

}  // namespace dorvek::native_sheet
