#pragma once

// Finding what lies under a screen point of the 3D view: the section-box
// handles and outline, and the elements a pick ray meets (exact triangle
// tests on the CPU copy of the model, clipped by the section box).

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "src/view3d/scene_input.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

struct ScreenRect {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
};

using HiddenSet = std::unordered_set<std::int64_t>;

struct PickHit {
  enum class Kind { Handle, Element } kind = Kind::Element;
  std::optional<std::int64_t> element;
  friend bool operator==(const PickHit&, const PickHit&) = default;
};

struct RayHit {
  float t = 0;
  std::int64_t id = 0;
  friend bool operator==(const RayHit&, const RayHit&) = default;
};

// Slab test of a pick ray (origin, 1 / direction per axis) against a box:
// the entry is clamped at the origin, so a ray starting inside counts, and a
// box entered at or beyond `nearest` (the nearest hit found so far) cannot
// hold a nearer hit and is missed.
bool ray_enters_box(const glm::vec3& origin, const glm::vec3& inverse_direction,
                    const SceneBox& box, float nearest);

// Whether an element's box can hold a pick: finite, low at most high on
// every axis, and, with a clip (scene point to the section box's unit
// cube), meeting that cube; a box only touching the cube's faces does. The
// pick runs it over every element before the ray and its triangles.
bool box_can_hold_pick(const std::optional<glm::mat4>& clip, const SceneBox& box);

// Projects a scene point with P into the rectangle; none behind the camera.
std::optional<glm::vec2> project_to_rect(const glm::mat4& view_proj, const ScreenRect& rect,
                                         const glm::vec3& p);

// Whether (x, y) lies within 8 points of an edge of the view's section box.
bool pointer_near_box_edge(const View3d& view, const ScreenRect& rect, float x, float y);

// Whether the clip (scene point to its unit cube) keeps p; true without one.
bool clip_keeps(const std::optional<glm::mat4>& clip, const glm::vec3& p);

// Möller–Trumbore from o along d against the triangle abc, both faces: the
// distance t along d, none unless t > 0.
std::optional<float> ray_triangle(const glm::vec3& o, const glm::vec3& d, const glm::vec3& a,
                                  const glm::vec3& b, const glm::vec3& c);

PickHit pick(const View3dState& state, const View3d& view, const SceneModel& model,
             const ScreenRect& rect, float x, float y, const HiddenSet& hidden, bool reuse_hover,
             bool touch);

// Element ids under (px, py) of a w × h canvas, nearest first.
std::vector<std::int64_t> ray_hits(const View3dState& state, const View3d& view,
                                   const SceneModel& model, float px, float py, float w, float h,
                                   const HiddenSet& hidden);

// Each element once, at its nearest hit inside the clip; by t, then id.
std::vector<RayHit> ray_hits_in_scene(const View3dState& state, const SceneModel& model,
                                      const HiddenSet& hidden, const glm::vec3& origin,
                                      const glm::vec3& direction,
                                      const std::optional<glm::mat4>& clip);

}  // namespace dorvek
