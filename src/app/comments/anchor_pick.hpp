#pragma once

// What a click or a dragged rectangle marks while the comment draft is in
// pick mode: a point or an outline in model metres, with the word telling
// how it was placed, and the area anchor it becomes. The view's own picking
// (which element is under the pointer) is done by the caller.

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "src/review_issues/anchor.hpp"
#include "src/view3d/view3d.hpp"

namespace dorvek {

struct PickedArea {
  std::vector<PointM> points;  // one point, or the outline's corners
  // "level_plane" (a plan), "model_surface" (a 3D hit) or
  // "camera_target_plane" (a 3D click beside the model).
  std::string placement;
};

// A plan's click (one corner) or rectangle (two opposite corners), in plan
// millimetres, placed at the level's elevation in feet. A rectangle becomes
// its four corners in turn.
std::expected<PickedArea, std::string> plan_picked_area(
    std::span<const std::array<double, 2>> corners_mm, std::optional<double> level_elevation_ft);

// The pick ray through (px, py) of a w × h canvas, in scene-local feet.
struct PickRay {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f};
};
PickRay pick_ray(const View3d& view, float px, float py, float w, float h);

// The model point a 3D click marks: `hit_t` along the ray when it met the
// model, else where the ray meets the plane through the orbit target that
// faces the camera. `scene_origin` is in feet.
std::expected<PickedArea, std::string> view3d_picked_point(
    const View3d& view, const PickRay& ray, std::optional<float> hit_t,
    const std::array<double, 3>& scene_origin);

// The area anchor of a pick: the points' bounds (a point gives a box of no
// size), the points as its outline only when there are two or more, and the
// elements found under the pick.
AreaAnchor picked_area_anchor(const PickedArea& picked, std::vector<std::int64_t> element_ids);

// Records how the pick was placed in the view's camera object, when it has one.
void mark_pick_placement(ViewContext& view, const std::string& placement);

}  // namespace dorvek
