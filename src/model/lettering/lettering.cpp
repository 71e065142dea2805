/*
 * Collects glyph outlines as closed polygons and turns them into solid letters in a mesh.
 * OutlinePen flattens each segment into points of the current contour, and close() tidies that
 * contour before the next begins. extrude_glyph_contours then sorts the contours by nesting, gives
 * them a common winding, adds the sides and finally the caps. The winding has to be settled first,
 * since the sides take their facing from it.
 */
#include "src/model/lettering/lettering.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "quelmar/grep_mesh/ear_clipping.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

// Shoelace sum, the last point joined to the first: positive for a counter-clockwise contour,
// negative for a clockwise one. The points (0,0), (2,0), (2,1), (0,1) give 2.
double signed_area(const GlyphContour& c) {
  double sum = 0;
  for (std::size_t k = 0; k < c.size(); ++k) {
    const auto& a = c[k];
    const auto& b = c[(k + 1) % c.size()];
    sum += static_cast<double>(a[0]) * b[1] - static_cast<double>(b[0]) * a[1];
  }
  return sum / 2;
}

}  // namespace

void OutlinePen::move_to(float x, float y) {
  if (open_) close();
  contours.push_back({{x, y}});
  at_ = {x, y};
  open_ = true;
}

// After close() a line starts a new contour at the last point drawn, which close() leaves in at_.
void OutlinePen::line_to(float x, float y) {
  if (!open_) move_to(at_[0], at_[1]);
  contours.back().push_back({x, y});
  at_ = {x, y};
}

void OutlinePen::quad_to(float cx, float cy, float x, float y) {
  // A copy, because each line_to below moves at_ while the curve still needs its start. The start
  // is not added again; the last step has u = 0 and lands on the end point.
  const auto p0 = at_;
  for (int k = 1; k <= 8; ++k) {
    const float t = k / 8.0f, u = 1 - t;
    line_to(u * u * p0[0] + 2 * u * t * cx + t * t * x, u * u * p0[1] + 2 * u * t * cy + t * t * y);
  }
}

void OutlinePen::cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  const auto p0 = at_;
  for (int k = 1; k <= 12; ++k) {
    const float t = k / 12.0f, u = 1 - t;
    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    line_to(a * p0[0] + b * c1x + c * c2x + d * x, a * p0[1] + b * c1y + c * c2y + d * y);
  }
}

// Does nothing when no contour is open, so a second call is harmless. Points a, b, b, c, a become
// a, b, c. A contour that shrinks to one or two points stays in the list; the extrusion drops it.
void OutlinePen::close() {
  if (!open_) return;
  open_ = false;
  GlyphContour& c = contours.back();
  GlyphContour kept;
  for (const auto& p : c)
    if (kept.empty() || kept.back() != p) kept.push_back(p);
  if (kept.size() > 1 && kept.back() == kept.front()) kept.pop_back();
  c = std::move(kept);
}

// On a refusal the mesh already holds the sides and perhaps some caps, so the caller must discard
// it.
std::optional<std::string> extrude_glyph_contours(MeshBuilder& mesh,
                                                  std::span<const GlyphContour> given,
                                                  const PointMm& origin_mm, double depth_mm) {
  std::vector<GlyphContour> contours;
  for (const GlyphContour& c : given)
    if (c.size() >= 3) contours.push_back(c);
  std::vector<float> areas;
  for (const GlyphContour& c : contours) areas.push_back(static_cast<float>(signed_area(c)));
  std::vector<std::optional<std::size_t>> parents;
  contour_parents(contours, contours, areas, 0, parents);
  // Even depths are outer contours, odd ones holes; outer contours run
  // counter-clockwise and holes clockwise, so that every side faces out of
  // the letter.
  std::vector<int> depth(contours.size(), 0);
  // Depth is the number of parents up the chain: a ring with a dot inside its hole gives 0, 1, 2.
  // The bound on depth ends the walk even if parents formed a loop.
  for (std::size_t i = 0; i < contours.size(); ++i)
    for (auto p = parents[i]; p && depth[i] <= static_cast<int>(contours.size()); p = parents[*p])
      ++depth[i];
  for (std::size_t i = 0; i < contours.size(); ++i) {
    const bool hole = depth[i] % 2 == 1;
    // Reverses an outer contour that is not positive and a hole that is. areas keeps the old
    // signs, so only absolute values are used below.
    if ((areas[i] > 0) == hole) std::reverse(contours[i].begin(), contours[i].end());
  }
  const double z0 = origin_mm[2], z1 = origin_mm[2] + depth_mm;
  auto at = [&](const std::array<float, 2>& p, double z) {
    return PointMm{origin_mm[0] + p[0], origin_mm[1] + p[1], z};
  };
  for (const GlyphContour& c : contours)
    for (std::size_t k = 0; k < c.size(); ++k) {
      const auto& p = c[k];
      const auto& q = c[(k + 1) % c.size()];
      if (p == q) continue;
      mesh_add_face_quad_mm(mesh, at(p, z0), at(q, z0), at(q, z1), at(p, z1));
    }
  quelmar::EarClipWorkspace workspace;
  std::vector<std::array<double, 2>> ring;
  std::vector<std::uint32_t> hole_starts, triangles;
  for (std::size_t i = 0; i < contours.size(); ++i) {
    if (depth[i] % 2 == 1) continue;
    ring.clear();
    hole_starts.clear();
    triangles.clear();
    for (const auto& p : contours[i]) ring.push_back({p[0], p[1]});
    for (std::size_t j = 0; j < contours.size(); ++j) {
      // Only direct children are holes of this cap; a contour inside one of them is capped in its
      // own turn.
      if (parents[j] != i || depth[j] % 2 == 0) continue;
      // Index in ring of the hole's first point: after an outer contour of 4 points the first hole
      // starts at 4.
      hole_starts.push_back(static_cast<std::uint32_t>(ring.size()));
      for (const auto& p : contours[j]) ring.push_back({p[0], p[1]});
    }
    quelmar::ear_clip(ring, hole_starts, workspace, triangles);
    // The triangles must cover the letter: the outer contour's area less
    // the holes'. (Counting them would not do: an ear along a straight run
    // of points has no area and may be left out.)
    double wanted = std::abs(areas[i]), covered = 0;
    for (std::size_t j = 0; j < contours.size(); ++j)
      if (parents[j] == i && depth[j] % 2 == 1) wanted -= std::abs(areas[j]);
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
      const auto &a = ring[triangles[t]], &b = ring[triangles[t + 1]], &c = ring[triangles[t + 2]];
      covered += std::abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
    }
    // An outer area of 100 with a hole of 40 wants 60, with about 0.00006 allowed for the rounding
    // of areas to float. Written as a negation so that a NaN also refuses.
    if (!(std::abs(covered - wanted) <= 1e-6 * wanted + 1e-9))
      return std::string(tr("Не удалось построить контур шрифта."));
    // The ring was filled from floats, so the cast back is exact and cap corners meet the side
    // corners.
    auto point = [&](std::uint32_t k) {
      return std::array<float, 2>{static_cast<float>(ring[k][0]), static_cast<float>(ring[k][1])};
    };
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
      const auto a = point(triangles[t]), b = point(triangles[t + 1]), c = point(triangles[t + 2]);
      mesh_add_triangle_mm(mesh, at(a, z1), at(b, z1), at(c, z1));
      // Two corners swapped against the top cap, so that the two caps face opposite ways.
      mesh_add_triangle_mm(mesh, at(a, z0), at(c, z0), at(b, z0));
    }
  }
  return std::nullopt;
}

}  // namespace dorvek
