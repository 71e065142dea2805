/*
 * Derives the eye point, camera axes, view-projection matrix and per-frame drawing parameters from
 * an orbit camera given by target, distance, yaw and pitch. The eye is placed first, the axes
 * follow from it, and the matrix fits its depth range to the scene bounds when these are finite.
 * The View3d methods here are const and compute their results anew, so a changed field shows at
 * the next call.
 */
#include "src/view3d/view3d.hpp"

#include <cmath>

#include <glm/geometric.hpp>

namespace dorvek {

std::string_view visual_style_label(VisualStyle style) {
  switch (style) {
    case VisualStyle::EdgesOnly: return "Каркас";
    case VisualStyle::HiddenLine: return "Скрытые линии";
    case VisualStyle::Shaded: return "Тонирование";
    case VisualStyle::ShadedWithEdges: return "Тонирование с кромками";
  }
  return "Тонирование с кромками";
}

glm::vec3 normalize_or_zero(const glm::vec3& v) {
  const float inv = 1.0f / std::sqrt(glm::dot(v, v));
  // A zero vector makes inv infinite, and one whose squared length overflows makes it 0; both,
  // like NaN, give the zero vector.
  if (!std::isfinite(inv) || !(inv > 0.0f)) return glm::vec3(0.0f);
  return v * inv;
}

glm::vec3 View3d::eye() const {
  const float cp = std::cos(pitch);
  // Z is up; with yaw and pitch 0 the eye lies on the +x side of the target.
  return target + distance * glm::vec3(cp * std::cos(yaw), cp * std::sin(yaw), std::sin(pitch));
}

namespace {

struct Basis {
  glm::vec3 f, r, u;
};

Basis camera_basis(const glm::vec3& eye, const glm::vec3& target) {
  Basis b;
  b.f = normalize_or_zero(target - eye);
  b.r = normalize_or_zero(glm::cross(b.f, glm::vec3(0.0f, 0.0f, 1.0f)));
  // Looking straight up or down leaves the cross product at zero. Falling back to +x keeps the
  // axes usable: looking down, up becomes +y.
  if (b.r == glm::vec3(0.0f)) b.r = glm::vec3(1.0f, 0.0f, 0.0f);
  b.u = glm::cross(b.r, b.f);
  return b;
}

bool finite_box(const SceneBox& box) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(box.min[i]) || !std::isfinite(box.max[i])) return false;
  return true;
}

}  // namespace

CameraAxes View3d::camera_rotation() const {
  const Basis b = camera_basis(eye(), target);
  return {b.r, b.u};
}

glm::mat4 View3d::view_projection(float aspect_ratio) const {
  const glm::vec3 e = eye();
  const Basis b = camera_basis(e, target);
  glm::mat4 view(1.0f);
  for (int c = 0; c < 3; ++c) {
    view[c][0] = b.r[c];
    view[c][1] = b.u[c];
    view[c][2] = -b.f[c];
  }
  view[3][0] = -glm::dot(b.r, e);
  view[3][1] = -glm::dot(b.u, e);
  view[3][2] = glm::dot(b.f, e);

  const float far_limit = 8.0f * distance + 100.0f;
  bool range_valid = false;
  float near_b = 0.0f, far_b = 0.0f;
  if (scene_bounds && finite_box(*scene_bounds)) {
    const glm::vec3 c = (scene_bounds->min + scene_bounds->max) * 0.5f;
    const glm::vec3 h = (scene_bounds->max - scene_bounds->min) * 0.5f;
    const float d = glm::dot(b.f, c - e);
    // Half the box's length along the view direction. For a box of side 6 seen along x it is 3,
    // the margin is 0.1, and the range is d - 3.1 to d + 3.1.
    const float ext = std::abs(b.f.x) * h.x + std::abs(b.f.y) * h.y + std::abs(b.f.z) * h.z;
    const float m = std::max(0.002f * ext, 0.1f);
    near_b = d - ext - m;
    far_b = d + ext + m;
    range_valid = std::isfinite(near_b) && std::isfinite(far_b) && near_b < far_b;
  }

  glm::mat4 proj(0.0f);
  if (!orthographic) {
    // The near plane comes from the distance because near_b can be zero or negative when the eye
    // is in or close to the box, which perspective cannot use.
    const float n = std::max(0.01f * distance, 0.05f);
    float f = range_valid ? far_b : far_limit;
    // Keeps far beyond near even when the whole box lies behind the eye.
    f = std::max(f, n + 1.0f);
    constexpr float cot_half_fov = 2.4142134f;  // vertical field of view 45°
    proj[0][0] = cot_half_fov / aspect_ratio;
    proj[1][1] = cot_half_fov;
    // Together with the two entries below, this maps depth n to 0 and f to 1.
    proj[2][2] = f / (n - f);
    proj[2][3] = -1.0f;
    proj[3][2] = n * f / (n - f);
  } else {
    // An orthographic near may be negative, so parts of the scene behind the eye are still drawn.
    const float n = range_valid ? near_b : -far_limit;
    const float f = range_valid ? far_b : far_limit;
    const float half_h = 0.42f * distance;
    proj[0][0] = 1.0f / (aspect_ratio * half_h);
    proj[1][1] = 1.0f / half_h;
    proj[2][2] = 1.0f / (n - f);
    proj[3][2] = n / (n - f);
    proj[3][3] = 1.0f;
  }
  return proj * view;
}

std::optional<glm::mat4> View3d::active_clip() const {
  // The override wins over the section box.
  if (clip_override) return clip_override;
  if (section_box) return section_box->clip_matrix();
  return std::nullopt;
}

Frame3dParams View3d::frame_params(float aspect_ratio) const {
  Frame3dParams p;
  const glm::vec3 e = eye();
  p.view_dir = normalize_or_zero(e - target);
  if (const auto clip = active_clip()) {
    p.clip_active = 1;
    p.clip = *clip;
    const auto caps = section_box_caps(*clip);
    for (int k = 0; k < 6; ++k) {
      const glm::vec3 n(caps[k].plane);
      const float w = caps[k].plane.w;
      // In perspective a cap faces the viewer when the eye is on the outer side of its plane;
      // parallel rays have just a direction, and the small threshold drops caps seen edge-on.
      const bool facing =
          orthographic ? glm::dot(n, p.view_dir) > 0.0001f : w + glm::dot(n, e) > 0.0f;
      if (facing) p.cap_faces |= static_cast<std::uint8_t>(1u << k);
    }
  }
  p.view_proj = view_projection(aspect_ratio);
  p.show_faces = visual_style != VisualStyle::EdgesOnly;
  p.show_edges = visual_style != VisualStyle::Shaded;
  p.style_bits = visual_style == VisualStyle::HiddenLine ? 1 : 0;
  return p;
}

}  // namespace dorvek
