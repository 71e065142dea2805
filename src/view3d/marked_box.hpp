#pragma once

// The box a 3D view outlines over its picture for something the scene does
// not draw itself: the element of a linked model that the links window or an
// agent shows. Painted in the highlight orange, over the model, so that it
// reads even where the host's walls hide it.

#include <optional>

#include <glm/vec2.hpp>

#include "src/view3d/canvas_overlay.hpp"
#include "src/view3d/overlay_segment.hpp"
#include "src/view3d/picking.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

inline constexpr Rgba8 kMarkedBoxColour{235, 105, 30, 255};

// The twelve edges of `state.marked_box`, cut as the picture is by the
// active section box; nothing without one, and an edge with an end behind
// the camera is left out. Whether the pointer lies over one of the edges
// drawn.
bool paint_marked_box(CanvasOverlay& overlay, const View3dState& state, const View3d& view,
                      const ScreenRect& canvas, std::optional<glm::vec2> pointer = std::nullopt);

// The same box (model feet) on a plan, seen from above through the plan's
// mapping onto `canvas`: the four edges of its outline, which its top and
// bottom share. Whether the pointer lies over one of them.
bool paint_marked_box_on_plan(CanvasOverlay& overlay, const ModelBox& box,
                              const OverlayPlanMapping& plan, const ScreenRect& canvas,
                              std::optional<glm::vec2> pointer = std::nullopt);

}  // namespace dorvek
