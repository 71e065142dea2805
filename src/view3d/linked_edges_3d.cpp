/*
 * Connects the linked lines to the 3D camera: it projects their points onto the canvas and handles
 * the click that picks one while a pick is waiting. The click is turned into a ray, the nearest
 * host face on it sets a depth limit, and the 2D pick rejects lines that lie deeper than that
 * limit.
 */
#include "src/view3d/linked_edges_3d.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

namespace dorvek {

// The returned projector refers to state but copies the matrix and the canvas: it must not outlive
// state, and a camera or canvas change needs a new one.
LinkedProjector linked_projector_3d(const View3dState& state, const View3d& view,
                                    const ScreenRect& canvas) {
  const glm::mat4 P = view.view_projection(canvas.width() / std::max(canvas.height(), 1.0f));
  return [&state, P, canvas](const LinkedPoint& p) {
    return project_to_rect(P, canvas, state.to_scene(p));
  };
}

bool take_linked_pick_click(View3dState& state, const View3d& view, const SceneModel& model,
                            const HiddenSet& hidden, const ScreenRect& canvas, glm::vec2 at) {
  if (!state.linked_pick_for) return false;
  // With a pick waiting but no edges loaded, the click is still consumed.
  if (!state.linked_edges) return true;
  // The ray under the pointer and the nearest host face on it.
  const float w = std::max(canvas.width(), 1.0f), h = std::max(canvas.height(), 1.0f);
  const glm::mat4 inverse = glm::inverse(view.view_projection(w / h));
  const glm::vec2 ndc(2 * (at.x - canvas.min.x) / w - 1, 1 - 2 * (at.y - canvas.min.y) / h);
  // Two depths under the same pixel, each divided by its w, give two points on the pointer's ray.
  const glm::vec4 n = inverse * glm::vec4(ndc, 0.0f, 1.0f);
  const glm::vec4 m = inverse * glm::vec4(ndc, 0.5f, 1.0f);
  const glm::vec3 origin = glm::vec3(n) / n.w;
  const glm::vec3 direction = normalize_or_zero(glm::vec3(m) / m.w - origin);
  const std::vector<RayHit> hits =
      ray_hits_in_scene(state, model, hidden, origin, direction, view.active_clip());
  // With no face under the pointer the limit is infinite, so depth hides no line.
  const float face = hits.empty() ? std::numeric_limits<float>::infinity() : hits.front().t;
  // A line on the face itself (a linked wall where the host's stands) is
  // seen, as the view draws it.
  const float tolerance = std::max(0.05f, face * 1e-3f);
  // With a face 100 ft away the tolerance is 0.1 ft, so a line at 100.08 is seen and one at 100.2
  // is not; below 50 ft the 0.05 floor applies.
  const LinkedLineSeen seen = [&](const LinkedPoint& a, const LinkedPoint& b) {
    return linked_line_depth(state.to_scene(a), state.to_scene(b), origin, direction) <=
           face + tolerance;
  };
  if (auto hit = pick_linked_edge(*state.linked_edges, linked_projector_3d(state, view, canvas), at,
                                  kLinkedPickRadiusPoints, state.linked_pick_for, seen)) {
    state.linked_pick = std::move(*hit);
    state.linked_pick_for.reset();
  }
  return true;
}

float linked_line_depth(const glm::vec3& a, const glm::vec3& b, const glm::vec3& origin,
                        const glm::vec3& direction) {
  // The closest points of the segment and the ray (direction of unit length).
  const glm::vec3 ab = b - a, w0 = a - origin;
  const float aa = glm::dot(ab, ab), ad = glm::dot(ab, direction);
  const float aw = glm::dot(ab, w0), dw = glm::dot(direction, w0);
  const float denominator = aa - ad * ad;
  float s = 0.0f;
  // The denominator nears zero when segment and ray are parallel; the segment point nearest the
  // origin is taken then. A zero-length segment keeps s = 0. For a ray along z from 0 and the
  // segment (-1, 0, 10)-(1, 0, 20), s = (100 - 98) / 4 = 0.5 and the depth is 15.
  if (aa > 0.0f) s = denominator > 1e-12f * aa ? (ad * dw - aw) / denominator : -aw / aa;
  s = std::clamp(s, 0.0f, 1.0f);
  return glm::dot(a + s * ab - origin, direction);
}

}  // namespace dorvek
