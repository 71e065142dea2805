/*
 * Lays the outer ring and the kept holes end to end in one point array, so that the triangle
 * indices and the painted points share one numbering.
 */
#include "quelmar/grep_mesh/polygon_fill.hpp"

#include "quelmar/grep_mesh/ear_clipping.hpp"

namespace quelmar {

void fill_polygon_with_holes(std::span<const FillPoint> outer,
                             std::span<const std::vector<FillPoint>> holes,
                             const PolygonPainter& painter) {
  if (outer.size() < 3) return;
  std::vector<FillPoint> points(outer.begin(), outer.end());
  std::vector<std::uint32_t> hole_starts;
  for (const std::vector<FillPoint>& hole : holes) {
    if (hole.size() < 3) continue;
    // Taken before the hole is appended: after a four-point outer ring the first hole starts at 4,
    // and a second after four more points at 8.
    hole_starts.push_back(static_cast<std::uint32_t>(points.size()));
    points.insert(points.end(), hole.begin(), hole.end());
  }
  if (hole_starts.empty()) {
    if (painter.fill_path) painter.fill_path(outer);
    return;
  }
  EarClipWorkspace workspace;
  std::vector<std::uint32_t> triangles;
  ear_clip(points, hole_starts, workspace, triangles);
  if (!triangles.empty() && painter.fill_mesh) painter.fill_mesh(points, triangles);
}

}  // namespace quelmar
