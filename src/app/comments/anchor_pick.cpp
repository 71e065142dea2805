/*
 * Turns a click or a drag into model points in metres and then into an area anchor. On a plan the
 * corners are lifted to the level's height; in 3D the pixel first becomes a ray, which is then cut
 * by the model hit or by a plane through the camera target. Both paths return finite points with a
 * placement word, or a translated refusal text for the user. The placement is not part of the
 * anchor, so it has to be written into the view separately.
 */
#include "src/app/comments/anchor_pick.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <glm/vec4.hpp>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/json/value.hpp"

namespace dorvek {
namespace {

using quelmar::kMetresPerFoot;

bool finite(const PointM& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

bool finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

std::expected<PickedArea, std::string> plan_picked_area(
    std::span<const std::array<double, 2>> corners_mm, std::optional<double> level_elevation_ft) {
  // Checked before the corners, so a missing level is the reason reported even when the corners
  // are unusable too.
  if (!level_elevation_ft || !std::isfinite(*level_elevation_ft))
    return std::unexpected(std::string(tr("Уровень плана не найден.")));
  // Exactly one corner gets the text about a point; any other count, zero included, gets the one
  // about an area.
  const std::string refused = corners_mm.size() == 1
                                  ? std::string(tr("Не удалось определить координаты точки."))
                                  : std::string(tr("Не удалось определить координаты области."));
  if (corners_mm.empty() || corners_mm.size() > 2) return std::unexpected(refused);
  const double z = *level_elevation_ft * kMetresPerFoot;
  PickedArea area{{}, "level_plane"};
  const auto at = [z](double x_mm, double y_mm) { return PointM{x_mm / 1000, y_mm / 1000, z}; };
  if (corners_mm.size() == 1) {
    area.points.push_back(at(corners_mm[0][0], corners_mm[0][1]));
  } else {
    const std::array<double, 2>& a = corners_mm[0];
    const std::array<double, 2>& b = corners_mm[1];
    // Neighbouring points share x or y, so the outline does not cross itself: (0, 0) and (2000,
    // 1000) mm give (0, 0), (2, 0), (2, 1), (0, 1) m.
    area.points = {at(a[0], a[1]), at(b[0], a[1]), at(b[0], b[1]), at(a[0], b[1])};
  }
  if (!std::ranges::all_of(area.points, [](const PointM& p) { return finite(p); }))
    return std::unexpected(refused);
  return area;
}

// Unprojects the pixel at two clip depths and joins the results, so the origin lies at depth 0 on
// the line of sight, not at the eye.
PickRay pick_ray(const View3d& view, float px, float py, float w, float h) {
  const glm::mat4 inverse = glm::inverse(view.view_projection(w / std::max(h, 1.0f)));
  // Pixels become the range -1 to 1 with y flipped: (150, 25) on a 200 × 100 canvas gives (0.5,
  // 0.5).
  const glm::vec2 ndc(2 * px / w - 1, 1 - 2 * py / h);
  const glm::vec4 near_clip = inverse * glm::vec4(ndc, 0.0f, 1.0f);
  const glm::vec4 mid_clip = inverse * glm::vec4(ndc, 0.5f, 1.0f);
  const glm::vec3 near_point = glm::vec3(near_clip) / near_clip.w;
  const glm::vec3 along = glm::vec3(mid_clip) / mid_clip.w - near_point;
  const float length = glm::length(along);
  // A zero or NaN length yields a zero direction, which view3d_picked_point refuses.
  return {near_point, length > 0 ? along / length : glm::vec3(0.0f)};
}

std::expected<PickedArea, std::string> view3d_picked_point(
    const View3d& view, const PickRay& ray, std::optional<float> hit_t,
    const std::array<double, 3>& scene_origin) {
  const std::string refused(tr("Не удалось определить координаты точки."));
  if (!finite(ray.origin) || !finite(ray.direction) || glm::length(ray.direction) == 0.0f)
    return std::unexpected(refused);
  glm::vec3 point;
  PickedArea area;
  // A hit distance that is not finite counts as no hit and falls back to the target plane.
  if (hit_t && std::isfinite(*hit_t)) {
    point = ray.origin + *hit_t * ray.direction;
    area.placement = "model_surface";
  } else {
    // Left unnormalised: its length stands in both dot products and cancels out of t.
    const glm::vec3 facing = view.target - view.eye();
    const float towards = glm::dot(facing, ray.direction);
    // Refuses a ray parallel to the plane, and NaN as well, before the division.
    if (!(std::abs(towards) > 0.0f)) return std::unexpected(refused);
    const float t = glm::dot(view.target - ray.origin, facing) / towards;
    point = ray.origin + t * ray.direction;
    area.placement = "camera_target_plane";
  }
  // Scene coordinates and origin are both in feet, so they are added before the scaling to metres.
  const PointM metres{(point.x + scene_origin[0]) * kMetresPerFoot,
                      (point.y + scene_origin[1]) * kMetresPerFoot,
                      (point.z + scene_origin[2]) * kMetresPerFoot};
  if (!finite(metres)) return std::unexpected(refused);
  area.points.push_back(metres);
  return area;
}

AreaAnchor picked_area_anchor(const PickedArea& picked, std::vector<std::int64_t> element_ids) {
  AreaAnchor area;
  if (!picked.points.empty()) {
    // Seeded from a real point, since starting at zero would stretch the box to the model origin.
    area.min_m = area.max_m = picked.points.front();
    for (const PointM& p : picked.points)
      for (std::size_t i = 0; i < 3; ++i) {
        area.min_m[i] = std::min(area.min_m[i], p[i]);
        area.max_m[i] = std::max(area.max_m[i], p[i]);
      }
  }
  if (picked.points.size() >= 2) area.polygon_m = picked.points;
  area.element_ids = std::move(element_ids);
  return area;
}

void mark_pick_placement(ViewContext& view, const std::string& placement) {
  if (!view.camera) return;
  if (json::JsonObject* camera = view.camera->as_object())
    camera->insert("placement", json::JsonValue(placement));
}

}  // namespace dorvek
