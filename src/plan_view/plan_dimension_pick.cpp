#include "src/plan_view/plan_dimension_pick.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/geometric.hpp>

namespace dorvek {
namespace {

float distance_to_segment(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
  const glm::vec2 ab = b - a;
  const float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-8f), 0.0f, 1.0f);
  return glm::length(p - (a + t * ab));
}

// Whether the point lies on the label's background, edges included: the
// box is turned with the label, so the point is read in its frame.
bool on_label(glm::vec2 p, const PlanDimensionLayout& layout) {
  const glm::vec2 u = layout.reading, across{-u.y, u.x};
  const glm::vec2 d = p - layout.label_centre;
  const glm::vec2 half = layout.label_box_size * 0.5f;
  return std::abs(glm::dot(d, u)) <= half.x && std::abs(glm::dot(d, across)) <= half.y;
}

struct Hit {
  std::int64_t id;
  float distance;
};

}  // namespace

DimensionPick pick_dimension_at(std::span<const PlanDimensionLayout> drawn,
                                std::array<float, 2> pointer, const ElementIdSet& excluded) {
  const glm::vec2 p{pointer[0], pointer[1]};
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
  std::vector<Hit> hits;
  for (const PlanDimensionLayout& layout : drawn) {
    if (!layout.owner || excluded.contains(*layout.owner)) continue;
    float d = on_label(p, layout) ? 0.0f : kDimensionPickPoints * 2;
    if (glm::length(layout.line_end - layout.line_start) > 0)
      d = std::min(d, distance_to_segment(p, layout.line_start, layout.line_end));
    if (!(d <= kDimensionPickPoints)) continue;
    // A dimension of several segments counts once, at its nearest.
    const auto same = std::ranges::find(hits, *layout.owner, &Hit::id);
    if (same == hits.end())
      hits.push_back({*layout.owner, d});
    else
      same->distance = std::min(same->distance, d);
  }
  if (hits.empty()) return {};
  std::ranges::stable_sort(hits, {}, &Hit::distance);
  if (hits.size() > 1 && hits[1].distance - hits[0].distance < kDimensionOverlapPoints)
    return {std::nullopt, true};
  return {hits[0].id, false};
}

}  // namespace dorvek
