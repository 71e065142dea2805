#pragma once

// One 3D view: the orbit camera, its optional clip (a section box or the
// explicit clip of a section/elevation view), its visual style and the
// per-frame render parameters derived from them.
//
// Scene coordinates: model feet measured from `View3dState::scene_origin`,
// narrowed to 32 bits after subtracting in 64 bits; +Z up. Matrices are
// column-major 4×4 (glm), depth 0 at the near plane and 1 at the far plane.

#include <cstdint>
#include <optional>
#include <string_view>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "src/view3d/section_box.hpp"
#include "src/view3d/visual_style.hpp"

namespace dorvek {

struct SceneBox {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
};

// What one frame of the renderer needs from the view.
struct Frame3dParams {
  std::uint32_t clip_active = 0;
  glm::mat4 clip{0.0f};
  // Bit 0 on; bytes 1..3 the sRGB colour that replaces every face colour.
  std::uint32_t model_color_override = 0;
  glm::mat4 view_proj{1.0f};
  glm::vec3 view_dir{0.0f, 0.0f, 1.0f};
  float model_opacity = 1.0f;
  bool show_faces = true;
  bool show_edges = true;
  std::uint8_t style_bits = 0;  // bit 0: hidden-line shading
  std::uint8_t cap_faces = 0;   // bit k: cap face k of the clipped box
};

struct CameraAxes {
  glm::vec3 right{1.0f, 0.0f, 0.0f};
  glm::vec3 up{0.0f, 0.0f, 1.0f};
};

struct View3d {
  std::optional<glm::mat4> clip_override;
  std::optional<SectionBox> section_box;
  std::optional<SceneBox> scene_bounds;
  glm::vec3 target{0.0f};
  float yaw = -2.2f;
  float pitch = 0.55f;
  float distance = 100.0f;
  float aspect = 1.6f;
  bool orthographic = false;
  bool locked = false;
  bool fit_requested = false;
  bool reset_requested = false;
  VisualStyle visual_style = VisualStyle::ShadedWithEdges;

  glm::vec3 eye() const;
  // Screen axes of the camera in scene coordinates, unit length.
  CameraAxes camera_rotation() const;
  // projection × view; aspect is width / max(height, 1) of the viewport.
  glm::mat4 view_projection(float aspect) const;
  // The clip in effect: the override, else the section box, else none.
  std::optional<glm::mat4> active_clip() const;
  Frame3dParams frame_params(float aspect) const;
};

// normalize(v), or the zero vector when 1/|v| is not finite and positive.
glm::vec3 normalize_or_zero(const glm::vec3& v);

}  // namespace dorvek
