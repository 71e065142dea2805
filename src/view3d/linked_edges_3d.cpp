#include "src/view3d/linked_edges_3d.hpp"

#include <algorithm>

namespace dorvek {

LinkedProjector linked_projector_3d(const View3dState& state, const View3d& view,
                                    const ScreenRect& canvas) {
  const glm::mat4 P = view.view_projection(canvas.width() / std::max(canvas.height(), 1.0f));
  return [&state, P, canvas](const LinkedPoint& p) {
    return project_to_rect(P, canvas, state.to_scene(p));
  };
}

bool take_linked_pick_click(View3dState& state, const View3d& view, const ScreenRect& canvas,
                            glm::vec2 at) {
  if (!state.linked_pick_for) return false;
  if (state.linked_edges)
    if (auto hit = pick_linked_edge(*state.linked_edges, linked_projector_3d(state, view, canvas),
                                    at, kLinkedPickRadiusPoints, state.linked_pick_for)) {
      state.linked_pick = std::move(*hit);
      state.linked_pick_for.reset();
    }
  return true;
}

}  // namespace dorvek
