/*
 * Cuts the links' 3D segments down to one plan's height band and keeps the result in the view
 * state, so that a redraw with the same links and band clips nothing. The level and the ceiling
 * flag give the band, and the band drives both the clipping and the test whether a marked box is
 * painted. Heights are model feet throughout; only the marked box is mapped to the canvas here.
 */
#include "src/plan_view/plan_linked_edges.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "src/plan_view/plan_view_fit.hpp"
#include "src/view3d/marked_box.hpp"

namespace dorvek {
namespace {

using Segment = std::pair<LinkedPoint, LinkedPoint>;

LinkedPoint lerp(const LinkedPoint& a, const LinkedPoint& b, double t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

// The part of a segment between the heights, none when it misses them or
// has an end of unknown height.
std::optional<Segment> clip_to_heights(const LinkedPoint& a, const LinkedPoint& b, double lo,
                                       double hi) {
  // A NaN height would slip through the comparisons below, all of them false for it, and come out
  // as a segment with NaN ends.
  if (!std::isfinite(a[2]) || !std::isfinite(b[2])) return std::nullopt;
  const double dz = b[2] - a[2];
  // A level segment has no slope to divide by: it is kept whole or not at all, and one lying
  // exactly on a limit is kept.
  if (dz == 0) {
    if (a[2] < lo || a[2] > hi) return std::nullopt;
    return Segment{a, b};
  }
  // Fractions along the segment where it meets the limits: from z = -2 to 8 in a band of 0 to 4
  // they are 0.2 and 0.6. A falling segment gives them in reverse, hence the swap.
  double t0 = (lo - a[2]) / dz, t1 = (hi - a[2]) / dz;
  if (t0 > t1) std::swap(t0, t1);
  t0 = std::max(t0, 0.0);
  t1 = std::min(t1, 1.0);
  if (t0 > t1) return std::nullopt;
  return Segment{lerp(a, b, t0), lerp(a, b, t1)};
}

}  // namespace

LinkedEdges linked_edges_in_band(const LinkedEdges& edges, const PlanBand& band) {
  LinkedEdges out;
  const bool boxes = edges.boxes_only();
  std::vector<Segment> kept;
  for (const LinkedEdgeElement& e : edges.elements) {
    kept.clear();
    LinkedPoint min = e.min, max = e.max;
    if (boxes) {
      // Written as a negation so that a box with a NaN height is skipped too.
      if (!(e.min[2] <= band.hi_ft && e.max[2] >= band.lo_ft)) continue;
      min[2] = std::max(e.min[2], band.lo_ft);
      max[2] = std::min(e.max[2], band.hi_ft);
      const double z = min[2];
      const LinkedPoint c[4] = {
          {min[0], min[1], z}, {max[0], min[1], z}, {max[0], max[1], z}, {min[0], max[1], z}};
      for (int k = 0; k < 4; ++k) kept.emplace_back(c[k], c[(k + 1) % 4]);
    } else {
      // The element's range is held to the segments present, as each s reads ends 2s and 2s + 1.
      const std::uint64_t end = std::min<std::uint64_t>(e.first + e.count, edges.segment_count());
      for (std::uint64_t s = e.first; s < end; ++s)
        if (auto part =
                clip_to_heights(edges.ends[2 * s], edges.ends[2 * s + 1], band.lo_ft, band.hi_ft))
          kept.push_back(*part);
      if (kept.empty()) continue;
      min[2] = std::max(e.min[2], band.lo_ft);
      max[2] = std::min(e.max[2], band.hi_ft);
    }
    out.add(e.link_id, e.element_id, kept, min, max);
  }
  return out;
}

PlanBand plan_view_band(const Model& model, const PlanViewState& state) {
  const double elevation = plan_level_elevation_ft(model, state.level_index);
  return state.ceiling ? ceiling_plan_band(elevation) : floor_plan_band(elevation);
}

const LinkedEdges& plan_linked_edges(PlanViewState& state, const Model& model,
                                     const LinkedEdges& edges) {
  const PlanBand band = plan_view_band(model, state);
  const std::array<double, 2> key{band.lo_ft, band.hi_ft};
  // The count catches segments added to the same object, which the address alone would miss. The
  // cutting height is not in the key because clipping uses only the two limits.
  if (!state.linked_in_band || state.linked_from != &edges ||
      state.linked_from_segments != edges.segment_count() || state.linked_band != key) {
    state.linked_in_band = std::make_shared<const LinkedEdges>(linked_edges_in_band(edges, band));
    state.linked_from = &edges;
    state.linked_from_segments = edges.segment_count();
    state.linked_band = key;
  }
  // The reference is into the state's copy, so a later call that clips again replaces what it
  // refers to.
  return *state.linked_in_band;
}

bool paint_plan_marked_box(const PlanViewState& state, const Model& model, CanvasOverlay& overlay,
                           const PlanCanvasRect& rect, const ModelBox& box,
                           std::optional<std::array<float, 2>> pointer) {
  const PlanBand band = plan_view_band(model, state);
  if (!(box.max[2] >= band.lo_ft && box.min[2] <= band.hi_ft)) return false;
  const OverlayPlanMapping plan{
      {static_cast<float>(state.center_mm[0]), static_cast<float>(state.center_mm[1])},
      static_cast<float>(state.scale)};
  const ScreenRect canvas{{rect.min[0], rect.min[1]}, {rect.max[0], rect.max[1]}};
  std::optional<glm::vec2> at;
  if (pointer) at = glm::vec2((*pointer)[0], (*pointer)[1]);
  return paint_marked_box_on_plan(overlay, box, plan, canvas, at);
}

}  // namespace dorvek
