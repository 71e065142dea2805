#pragma once

// One straight line drawn over a model view, the 3D picture or a plan (an
// edge of a box the scene does not draw itself), the way the picture itself
// is cut: only its part
// inside the active section box, nothing of a line reaching behind the
// camera, and nothing off the canvas. The same call tells whether the
// pointer lies over the line, keeping the nearest of the lines drawn for
// one request.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "src/view3d/canvas_overlay.hpp"
#include "src/view3d/picking.hpp"

namespace dorvek {

// Screen points from a line within which the pointer lies over it.
inline constexpr float kOverlaySegmentHoverPoints = 8.0f;

// A plan's mapping of model millimetres onto the canvas: the point `origin`
// at the canvas centre, `scale` points a millimetre, y up.
struct OverlayPlanMapping {
  glm::vec2 origin{0.0f};
  float scale = 1.0f;
};

struct OverlaySegmentView {
  // Scene point to the section box's unit cube, when a section box is active.
  std::optional<glm::mat4> clip;
  glm::mat4 view_projection{1.0f};
  ScreenRect canvas;   // what the projection maps onto
  ScreenRect visible;  // the part of the canvas shown
  // A plan's mapping, when there; otherwise the perspective `view_projection`.
  std::optional<OverlayPlanMapping> plan;
};

// The pointer to test and the nearest line over which it lies so far. A
// line is tested only when `drawn_key` (the overlay being drawn) equals
// `wanted_key` (the one the caller tests for), and then reports `id`.
struct OverlaySegmentHover {
  std::optional<std::array<float, 2>> pointer;
  std::uint64_t drawn_key = 0;
  std::uint64_t wanted_key = 0;
  std::int64_t id = 0;
  // The result.
  bool found = false;
  float distance_sq = std::numeric_limits<float>::infinity();
  std::int64_t hit_id = 0;
};

// Draws the line a–b (scene feet), 2 points wide when highlighted, else 1;
// `hover` may be null. Whether anything was drawn.
bool draw_overlay_segment_3d(CanvasOverlay& out, const OverlaySegmentView& view,
                             OverlaySegmentHover* hover, glm::vec3 a, glm::vec3 b, Rgba8 colour,
                             bool highlighted);

}  // namespace dorvek
