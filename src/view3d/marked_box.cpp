/*
 * Outlines one box over the picture, as twelve edges in a 3D view or as a four-sided outline on a
 * plan. Both painters build a mapping for their view and pass every edge to the same segment
 * drawer, together with one shared hover record. That record gathers the pointer test over the
 * edges and supplies the return value.
 */
#include "src/view3d/marked_box.hpp"

#include <algorithm>
#include <array>

#include "src/view3d/overlay_segment.hpp"

namespace dorvek {

bool paint_marked_box(CanvasOverlay& overlay, const View3dState& state, const View3d& view,
                      const ScreenRect& canvas, std::optional<glm::vec2> pointer) {
  if (!state.marked_box || !box_is_usable(*state.marked_box)) return false;
  // The stored box is in model coordinates, while the camera and the clip work in scene
  // coordinates, so it must be converted before its corners are taken.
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

bool paint_marked_box_on_plan(CanvasOverlay& overlay, const ModelBox& box,
                              const OverlayPlanMapping& plan, const ScreenRect& canvas,
                              std::optional<glm::vec2> pointer) {
  if (!box_is_usable(box)) return false;
  // There is no clip and an identity matrix here, because the plan mapping places the points; the
  // box therefore stays in model feet.
  const OverlaySegmentView mapping{std::nullopt, glm::mat4(1.0f), canvas, canvas, plan};
  OverlaySegmentHover hover;
  if (pointer) hover.pointer = std::array<float, 2>{pointer->x, pointer->y};
  const auto x0 = static_cast<float>(box.min[0]), x1 = static_cast<float>(box.max[0]);
  const auto y0 = static_cast<float>(box.min[1]), y1 = static_cast<float>(box.max[1]);
  const auto z = static_cast<float>(box.min[2]);
  // The corners run around the rectangle, not in bit order, so that neighbours in the array share
  // a side. The modulo below closes the loop from corner 3 to corner 0.
  const std::array<glm::vec3, 4> outline{glm::vec3{x0, y0, z}, glm::vec3{x1, y0, z},
                                         glm::vec3{x1, y1, z}, glm::vec3{x0, y1, z}};
  for (std::size_t i = 0; i < outline.size(); ++i)
    draw_overlay_segment_3d(overlay, mapping, &hover, outline[i], outline[(i + 1) % 4],
                            kMarkedBoxColour, true);
  return hover.found;
}

}  // namespace dorvek
