#include "src/view3d/marked_box.hpp"

#include <algorithm>
#include <array>

#include "src/view3d/overlay_segment.hpp"

namespace dorvek {

bool paint_marked_box(CanvasOverlay& overlay, const View3dState& state, const View3d& view,
                      const ScreenRect& canvas, std::optional<glm::vec2> pointer) {
  if (!state.marked_box || !box_is_usable(*state.marked_box)) return false;
  const SceneBox box = state.to_scene(*state.marked_box);
  const OverlaySegmentView mapping{
      view.active_clip(), view.view_projection(canvas.width() / std::max(canvas.height(), 1.0f)),
      canvas, canvas, std::nullopt};
  OverlaySegmentHover hover;
  if (pointer) hover.pointer = std::array<float, 2>{pointer->x, pointer->y};
  std::array<glm::vec3, 8> corners;
  for (unsigned bits = 0; bits < 8; ++bits)
    corners[bits] = {(bits & 1) ? box.max.x : box.min.x, (bits & 2) ? box.max.y : box.min.y,
                     (bits & 4) ? box.max.z : box.min.z};
  // Corner bits: 1 = x, 2 = y, 4 = z; an edge joins corners one bit apart.
  // The box is the highlight of the element it marks: always drawn bold.
  for (unsigned a = 0; a < 8; ++a)
    for (const unsigned bit : {1u, 2u, 4u})
      if (!(a & bit))
        draw_overlay_segment_3d(overlay, mapping, &hover, corners[a], corners[a | bit],
                                kMarkedBoxColour, true);
  return hover.found;
}

}  // namespace dorvek
