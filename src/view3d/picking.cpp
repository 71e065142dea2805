/*
 * Finds what lies under a screen point. pick tries the section box's handles and edges in screen
 * points, then the element already hovered, and only then casts a ray. ray_hits builds that ray
 * from the camera matrix, and ray_hits_in_scene runs it over the elements, where two cheap box
 * filters come before the triangles. Boxes, vertices, ray and clip meet in scene coordinates.
 */
#include "src/view3d/picking.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "src/view3d/camera_framing.hpp"

namespace dorvek {

// Divides by w and maps −1…1 onto the rectangle with y turned over, so y = 1 lands on rect.min.y.
// A point beside the rectangle still gets a position, since neither the sides nor the depth range
// are tested.
std::optional<glm::vec2> project_to_rect(const glm::mat4& view_proj, const ScreenRect& rect,
                                         const glm::vec3& p) {
  const glm::vec4 c = view_proj * glm::vec4(p, 1.0f);
  // Must come before the division: a point behind the camera would land mirrored at a plausible
  // place.
  if (c.w <= 0.0f) return std::nullopt;
  return glm::vec2(rect.min.x + (c.x / c.w + 1.0f) * 0.5f * rect.width(),
                   rect.min.y + (1.0f - c.y / c.w) * 0.5f * rect.height());
}

bool pointer_near_box_edge(const View3d& view, const ScreenRect& rect, float x, float y) {
  if (!view.section_box) return false;
  const glm::mat4 P = view.view_projection(rect.width() / std::max(rect.height(), 1.0f));
  const glm::vec2 q(x, y);
  for (const auto& edge : kSectionBoxEdges) {
    const auto a = project_to_rect(P, rect, view.section_box->corner(edge[0]));
    const auto b = project_to_rect(P, rect, view.section_box->corner(edge[1]));
    if (!a || !b) continue;
    const glm::vec2 ab = *b - *a;
    // Clamping measures past an end to that end: for an edge from (50, 100) to (150, 100) and a
    // pointer at (156, 100), t = 1.06 becomes 1 and the distance is 6. The floor under the divisor
    // serves an edge seen end-on, whose two ends project to one point.
    const float t =
        std::clamp(glm::dot(q - *a, ab) / std::max(glm::dot(ab, ab), 0.000001f), 0.0f, 1.0f);
    const glm::vec2 d = q - (*a + t * ab);
    if (std::hypot(d.x, d.y) < 8.0f) return true;
  }
  return false;
}

bool clip_keeps(const std::optional<glm::mat4>& clip, const glm::vec3& p) {
  if (!clip) return true;
  const glm::vec4 c = *clip * glm::vec4(p, 1.0f);
  return c.x >= 0 && c.x <= 1 && c.y >= 0 && c.y <= 1 && c.z >= 0 && c.z <= 1;
}

constexpr float kCubeSlack = 1e-5f;

bool box_can_hold_pick(const std::optional<glm::mat4>& clip, const SceneBox& box) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(box.min[i]) || !std::isfinite(box.max[i]) || box.min[i] > box.max[i])
      return false;
  if (!clip) return true;
  // The box's interval on each of the cube's axes: its centre carried over,
  // widened by the half extents along the transform's row.
  const glm::vec3 centre = (box.min + box.max) * 0.5f, half = (box.max - box.min) * 0.5f;
  // With a scale of 0.1, a box from 10.01 to 11 has its centre at 1.0505 and a reach of 0.0495, so
  // it starts at 1.001 and is dropped. Only the cube's own axes are tried, so a turned box may
  // pass without meeting the cube; clip_keeps settles that at the hit.
  const glm::vec4 c = *clip * glm::vec4(centre, 1.0f);
  for (int i = 0; i < 3; ++i) {
    const float reach = std::abs((*clip)[0][i]) * half.x + std::abs((*clip)[1][i]) * half.y +
                        std::abs((*clip)[2][i]) * half.z;
    // A box touching a face stays: the slack covers the rounding of a
    // transform in single precision (a scale of 0.1 is not exact), so the
    // filter never drops what the exact test at the hit would keep.
    if (c[i] - reach > 1.0f + kCubeSlack || c[i] + reach < -kCubeSlack) return false;
  }
  return true;
}

std::optional<float> ray_triangle(const glm::vec3& o, const glm::vec3& d, const glm::vec3& a,
                                  const glm::vec3& b, const glm::vec3& c) {
  const glm::vec3 e1 = b - a, e2 = c - a;
  const glm::vec3 p = glm::cross(d, e2);
  const float det = glm::dot(e1, p);
  // det nears zero for a ray parallel to the plane or a triangle without area; taking its absolute
  // value lets both faces count.
  if (std::abs(det) < 1e-9f) return std::nullopt;
  const float inv = 1.0f / det;
  const glm::vec3 s = o - a;
  const float u = glm::dot(s, p) * inv;
  if (u < 0.0f || u > 1.0f) return std::nullopt;
  const glm::vec3 q = glm::cross(s, e1);
  const float v = glm::dot(d, q) * inv;
  if (v < 0.0f || u + v > 1.0f) return std::nullopt;
  const float t = glm::dot(e2, q) * inv;
  // t counts lengths of d, so it is a distance only when d has length 1.
  if (!(t > 0.0f)) return std::nullopt;
  return t;
}

bool ray_enters_box(const glm::vec3& origin, const glm::vec3& inverse_direction,
                    const SceneBox& box, float nearest) {
  float entry = 0.0f, exit = std::numeric_limits<float>::infinity();
  for (int i = 0; i < 3; ++i) {
    // A zero direction component makes the inverse infinite: between the two faces this gives −∞
    // to ∞ and limits nothing, beside them both ends are the same infinity and the box is missed.
    float a = (box.min[i] - origin[i]) * inverse_direction[i];
    float b = (box.max[i] - origin[i]) * inverse_direction[i];
    // A ray lying in a face's plane gives 0 × ∞: it only grazes the box.
    if (std::isnan(a) || std::isnan(b)) return false;
    if (a > b) std::swap(a, b);
    entry = std::max(entry, a);
    exit = std::min(exit, b);
  }
  return exit >= entry && nearest > entry;
}

namespace {

// Nearest accepted hit of the mesh placed by the transform, below `best`.
void hit_mesh(const View3dState& state, const quelmar::GeometryMesh& mesh,
              const quelmar::Transform& transform, const glm::vec3& o, const glm::vec3& d,
              const std::optional<glm::mat4>& clip, float& best) {
  const std::size_t vertex_count = mesh.positions.size() / 3;
  const auto corner = [&](std::uint32_t i) {
    const quelmar::Vec3 p{mesh.positions[3 * i], mesh.positions[3 * i + 1],
                          mesh.positions[3 * i + 2]};
    return state.to_scene(transform.apply_point(p));
  };
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const std::uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
    if (i0 >= vertex_count || i1 >= vertex_count || i2 >= vertex_count)
      continue;  // never read past the mesh
    const auto hit = ray_triangle(o, d, corner(i0), corner(i1), corner(i2));
    // The clip is asked about the hit point, not the triangle: a half cut triangle can still be
    // picked on the part that is left, and a hit on the removed part leaves best alone, so
    // something behind it can win.
    if (hit && *hit < best && clip_keeps(clip, o + *hit * d)) best = *hit;
  }
}

}  // namespace

std::vector<RayHit> ray_hits_in_scene(const View3dState& state, const SceneModel& model,
                                      const HiddenSet& hidden, const glm::vec3& o,
                                      const glm::vec3& d, const std::optional<glm::mat4>& clip) {
  std::vector<RayHit> hits;
  if (state.element_slots.empty()) return hits;
  const auto& meshes = model.geometry->meshes;
  const auto test = [&](const SceneElement& element) {
    if (!state.element_slots.contains(element.id) || hidden.contains(element.id)) return;
    // Starts afresh for each element, because the result lists the elements all along the ray and
    // not just the first.
    float best = std::numeric_limits<float>::infinity();
    const SceneBox box = element_scene_box(state, element);
    if (!box_can_hold_pick(clip, box) || !ray_enters_box(o, 1.0f / d, box, best)) return;
    if (const auto solid = state.wall_solids.find(element.id); solid != state.wall_solids.end()) {
      hit_mesh(state, solid->second.mesh, solid->second.transform, o, d, clip, best);
    } else {
      for (const auto& part : element.parts)
        if (part.mesh_index < meshes.size())
          hit_mesh(state, meshes[part.mesh_index], part.transform, o, d, clip, best);
    }
    if (std::isfinite(best)) hits.push_back({best, element.id});
  };
  for (const auto& [id, element] : model.elements) test(element);
  for (const std::int64_t id : state.element_ids)
    if (const auto it = model.historical_elements.find(id); it != model.historical_elements.end())
      test(it->second);
  // One hit per element even when it was met through both sources.
  std::sort(hits.begin(), hits.end(), [](const RayHit& a, const RayHit& b) {
    return a.id != b.id ? a.id < b.id : a.t < b.t;
  });
  // unique keeps the first of equal neighbours, so the sort by id and then t must come before it:
  // (t 5, id 1), (t 3, id 1), (t 4, id 2) leave t 3 for id 1.
  hits.erase(std::unique(hits.begin(), hits.end(),
                         [](const RayHit& a, const RayHit& b) { return a.id == b.id; }),
             hits.end());
  std::sort(hits.begin(), hits.end(),
            [](const RayHit& a, const RayHit& b) { return a.t != b.t ? a.t < b.t : a.id < b.id; });
  return hits;
}

std::vector<std::int64_t> ray_hits(const View3dState& state, const View3d& view,
                                   const SceneModel& model, float px, float py, float w, float h,
                                   const HiddenSet& hidden) {
  const glm::mat4 inv = glm::inverse(view.view_projection(w / h));
  // The reverse of project_to_rect, measured from the canvas corner: on 200 × 200 points, (150,
  // 50) becomes (0.5, 0.5).
  const glm::vec2 ndc(2 * px / w - 1, 1 - 2 * py / h);
  // Depth 0 is the near plane, so nothing in front of it can be hit; the second point only gives
  // the direction.
  glm::vec4 n = inv * glm::vec4(ndc, 0.0f, 1.0f);
  glm::vec4 m = inv * glm::vec4(ndc, 0.5f, 1.0f);
  const glm::vec3 near_p = glm::vec3(n) / n.w;
  const glm::vec3 dir = normalize_or_zero(glm::vec3(m) / m.w - near_p);
  std::vector<std::int64_t> ids;
  for (const RayHit& hit : ray_hits_in_scene(state, model, hidden, near_p, dir, view.active_clip()))
    ids.push_back(hit.id);
  return ids;
}

PickHit pick(const View3dState& state, const View3d& view, const SceneModel& model,
             const ScreenRect& rect, float x, float y, const HiddenSet& hidden, bool reuse_hover,
             bool touch) {
  const float face_tol = touch ? 34.0f : 24.0f;
  const float corner_tol = touch ? 26.0f : 16.0f;
  bool handle = false;
  if (view.section_box) {
    const glm::mat4 P = view.view_projection(rect.width() / std::max(rect.height(), 1.0f));
    const glm::vec2 q(x, y);
    for (unsigned face = 0; face < 6 && !handle; ++face) {
      const auto s = project_to_rect(P, rect, view.section_box->face_center(face));
      handle = s && glm::length(*s - q) < face_tol;
    }
    if (!handle) {
      const auto s = project_to_rect(P, rect, view.section_box->corner(7));
      handle = s && glm::length(*s - q) < corner_tol;
    }
  }
  // In a locked view the handles and edges are passed over and the element beneath is picked.
  if (!view.locked && (handle || pointer_near_box_edge(view, rect, x, y)))
    return {PickHit::Kind::Handle, {}};
  if (!state.model_shown || !(state.model_opacity > 0.0f)) return {};
  // A pointer that moved no more than 6 points keeps the hovered element without a new ray, unless
  // that element is now hidden.
  if (reuse_hover && state.hover_pick &&
      glm::length(state.hover_position - glm::vec2(x, y)) <= 6.0f && state.hovered &&
      !hidden.contains(*state.hovered))
    return {PickHit::Kind::Element, state.hovered};
  const auto ids = ray_hits(state, view, model, x - rect.min.x, y - rect.min.y, rect.width(),
                            rect.height(), hidden);
  if (ids.empty()) return {};
  return {PickHit::Kind::Element, ids.front()};
}

}  // namespace dorvek
