#pragma once

// Filling a planar area given as an outer ring and holes, as a drawing
// surface takes it: a ring without holes is one path the surface fills
// itself; with holes, the rings are triangulated (ear_clipping.hpp, holes
// bridged into the outer ring) and the triangles are painted as one mesh,
// since a surface's path fill would need an even-odd rule that not every
// painter has.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace quelmar {

using FillPoint = std::array<double, 2>;

struct PolygonPainter {
  // One closed path, filled.
  std::function<void(std::span<const FillPoint> ring)> fill_path;
  // Triangles (index triples into `points`), filled.
  std::function<void(std::span<const FillPoint> points, std::span<const std::uint32_t> triangles)>
      fill_mesh;
};

// Nothing is painted for an outer ring of fewer than three points; holes
// of fewer than three points are left out.
void fill_polygon_with_holes(std::span<const FillPoint> outer,
                             std::span<const std::vector<FillPoint>> holes,
                             const PolygonPainter& painter);

}  // namespace quelmar
