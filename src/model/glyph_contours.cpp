/*
 * Finds, for each glyph contour, the smallest strictly larger contour around it, testing only its
 * first vertex. The output is appended to, not cleared.
 */
#include "src/model/glyph_contours.hpp"

#include <cmath>

namespace dorvek {
namespace {

bool encloses(const GlyphContour& contour, float px, float py) {
  bool inside = false;
  const std::size_t n = contour.size();
  for (std::size_t k = 0; k < n; ++k) {
    const auto& a = contour[k];
    const auto& b = contour[(k + 1) % n];
    // A vertex level with py counts as below it, so a ray through a vertex joining two edges is
    // not counted twice where the outline crosses. Horizontal edges are skipped too, which keeps
    // the divisor below nonzero.
    if ((py < a[1]) == (py < b[1])) continue;
    const float x = a[0] + (py - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
    if (x > px) inside = !inside;
  }
  return inside;
}

}  // namespace

void contour_parents(std::span<const GlyphContour> contours, std::span<const GlyphContour> all,
                     std::span<const float> areas, std::size_t first_area_index,
                     std::vector<std::optional<std::size_t>>& out) {
  for (std::size_t i = 0; i < contours.size(); ++i) {
    std::optional<std::size_t> parent;
    const std::size_t own_area = first_area_index + i;
    if (!contours[i].empty() && own_area < areas.size()) {
      const float a = std::abs(areas[own_area]);
      const auto [px, py] = contours[i].front();
      for (std::size_t j = 0; j < all.size() && j < areas.size(); ++j) {
        const float candidate = std::abs(areas[j]);
        if (!(candidate > a) || !encloses(all[j], px, py)) continue;
        if (!parent || candidate < std::abs(areas[*parent])) parent = j;
      }
    }
    // Pushed even for an empty contour or a missing area, so the entries stay in step with
    // `contours`.
    out.push_back(parent);
  }
}

}  // namespace dorvek
