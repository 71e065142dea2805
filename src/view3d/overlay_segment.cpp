/*
 * Takes one scene segment through clipping, projection, a visibility test and hover picking, then
 * adds it as a line. Picking comes after clipping, so a part that was cut away cannot be hit. The
 * hover record keeps the nearest hit across calls, so segments sharing it compete by distance.
 */
#include "src/view3d/overlay_segment.hpp"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

namespace dorvek {
namespace {

// The part [t0, t1] of a–b inside the unit cube of the clip; false when
// none is.
bool clip_to_unit_cube(const glm::mat4& clip, glm::vec3& a, glm::vec3& b) {
  // There is no division by w, so the clip matrix must be affine.
  const glm::vec4 ca = clip * glm::vec4(a, 1.0f), cb = clip * glm::vec4(b, 1.0f);
  float t0 = 0.0f, t1 = 1.0f;
  for (int axis = 0; axis < 3; ++axis) {
    const float s = ca[axis], d = cb[axis] - ca[axis];
    if (std::abs(d) < 1e-8f) {
      // Along the slab: kept only when it lies within it.
      if (s < 0.0f || s > 1.0f) return false;
      continue;
    }
    // From s = -1 with d = 4 the segment enters at 0.25 and leaves at 0.5.
    float enter = (0.0f - s) / d, leave = (1.0f - s) / d;
    if (enter > leave) std::swap(enter, leave);
    t0 = std::max(t0, enter);
    t1 = std::min(t1, leave);
    if (t0 > t1) return false;
  }
  const glm::vec3 ab = b - a;
  // b must move first, since it is measured from the old a.
  b = a + ab * t1;
  a = a + ab * t0;
  return true;
}

bool finite(glm::vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

constexpr float kMmPerFoot = 304.8f;

// Where a scene point (feet) falls on the canvas; none behind the camera.
std::optional<glm::vec2> to_screen(const OverlaySegmentView& view, glm::vec3 p) {
  if (!view.plan) return project_to_rect(view.view_projection, view.canvas, p);
  // The plan's origin is in millimetres, hence the conversion from feet; z plays no part.
  const glm::vec2 centre = (view.canvas.min + view.canvas.max) * 0.5f;
  return glm::vec2{centre.x + (p.x * kMmPerFoot - view.plan->origin.x) * view.plan->scale,
                   centre.y - (p.y * kMmPerFoot - view.plan->origin.y) * view.plan->scale};
}

}  // namespace

bool draw_overlay_segment_3d(CanvasOverlay& out, const OverlaySegmentView& view,
                             OverlaySegmentHover* hover, glm::vec3 a, glm::vec3 b, Rgba8 colour,
                             bool highlighted) {
  if (view.clip && !clip_to_unit_cube(*view.clip, a, b)) return false;
  const std::optional<glm::vec2> sa = to_screen(view, a), sb = to_screen(view, b);
  // Comparisons with NaN are false, so the rectangle test below could let such points through.
  if (!sa || !sb || !finite(*sa) || !finite(*sb)) return false;
  const glm::vec2 lo = glm::min(*sa, *sb), hi = glm::max(*sa, *sb);
  if (hi.x < view.visible.min.x || lo.x > view.visible.max.x || hi.y < view.visible.min.y ||
      lo.y > view.visible.max.y)
    return false;
  if (hover && hover->pointer && hover->drawn_key == hover->wanted_key) {
    const glm::vec2 p{(*hover->pointer)[0], (*hover->pointer)[1]};
    const glm::vec2 ab = *sb - *sa;
    // The floor on the divisor covers a segment seen end-on: t becomes 0 and the distance is taken
    // to that point.
    const float t =
        std::clamp(glm::dot(p - *sa, ab) / std::max(glm::dot(ab, ab), 1e-8f), 0.0f, 1.0f);
    const glm::vec2 q = p - (*sa + t * ab);
    const float d2 = glm::dot(q, q);
    // The strict comparison keeps the earlier segment on a tie.
    if (d2 <= kOverlaySegmentHoverPoints * kOverlaySegmentHoverPoints && d2 < hover->distance_sq) {
      hover->found = true;
      hover->distance_sq = d2;
      hover->hit_id = hover->id;
    }
  }
  out.line(*sa, *sb, colour, highlighted ? 2.0f : 1.0f);
  return true;
}

}  // namespace dorvek
