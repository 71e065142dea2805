#include "src/view3d/marked_box.hpp"

#include <algorithm>
#include <array>

namespace dorvek {

void paint_marked_box(CanvasOverlay& overlay, const View3dState& state, const View3d& view,
                      const ScreenRect& canvas) {
  if (!state.marked_box || !box_is_usable(*state.marked_box)) return;
  const SceneBox box = state.to_scene(*state.marked_box);
  const glm::mat4 P = view.view_projection(canvas.width() / std::max(canvas.height(), 1.0f));
  std::array<std::optional<glm::vec2>, 8> corners;
  for (unsigned bits = 0; bits < 8; ++bits) {
    const glm::vec3 corner{(bits & 1) ? box.max.x : box.min.x, (bits & 2) ? box.max.y : box.min.y,
                           (bits & 4) ? box.max.z : box.min.z};
    corners[bits] = project_to_rect(P, canvas, corner);
  }
  // Corner bits: 1 = x, 2 = y, 4 = z; an edge joins corners one bit apart.
  for (unsigned a = 0; a < 8; ++a)
    for (const unsigned bit : {1u, 2u, 4u})
      if (!(a & bit) && corners[a] && corners[a | bit])
        overlay.line(*corners[a], *corners[a | bit], kMarkedBoxColour, 2.0f);
}

}  // namespace dorvek
