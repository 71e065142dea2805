/*
 * Turns the visible point clouds into one frame's draw records and gathers for upload just the
 * points the renderer does not hold yet. A first pass lists the ids to keep and copies points,
 * thinned and in display colour, where the id and revision pair is missing; one sync call hands
 * both over. A second pass builds placement, heights and size from the current transforms and
 * passes the records on.
 */
#include <algorithm>

#include "src/gpu/point_cloud_gpu.hpp"
#include "src/gpu/renderer3d.hpp"

namespace dorvek {

std::uint8_t shader_point_color_mode(CloudColorMode mode) {
  switch (mode) {
    case CloudColorMode::Rgb: return 0;
    case CloudColorMode::Height: return 1;
    case CloudColorMode::Deviation: return 3;
    case CloudColorMode::Single: return 0;  // the chosen colour is in the vertex colours
  }
  return 0;
}

void draw_point_clouds(std::vector<PointCloudDraw>& out, const std::array<double, 3>& scene_origin,
                       Renderer3d& renderer, std::span<const PointCloud> clouds,
                       float point_scale) {
  out.clear();
  std::vector<std::uint64_t> kept;
  std::vector<PointCloudUpload> uploads;
  for (const PointCloud& c : clouds) {
    // The negated comparison also skips a NaN opacity.
    if (!c.visible || c.points.empty() || !(c.opacity > 0.0f)) continue;
    kept.push_back(c.points_id);
    if (renderer.has_point_cloud(c.points_id, c.gpu_revision)) continue;
    PointCloudUpload up{c.points_id, c.gpu_revision, {}};
    // A step of 0 would never advance the loop below, so it counts as 1. Ten points at step 3 give
    // points 0, 3, 6 and 9, which the reserve of 10 / 3 + 1 = 4 holds.
    const std::size_t step = static_cast<std::size_t>(std::max<std::uint64_t>(c.display_step, 1));
    up.points.reserve(c.points.size() / step + 1);
    for (std::size_t i = 0; i < c.points.size(); i += step) {
      CloudPoint p = c.points[i];
      const auto rgba = c.point_color(i);
      p.r = rgba[0];
      p.g = rgba[1];
      p.b = rgba[2];
      p.a = rgba[3];
      up.points.push_back(p);
    }
    uploads.push_back(std::move(up));
  }
  renderer.sync_point_clouds(kept, uploads);
  for (const PointCloud& c : clouds) {
    if (!c.visible || c.points.empty()) continue;
    // Minus the scene origin in f64 first, so that clouds far from the
    // model's origin keep their precision once narrowed to f32.
    CloudMatrix m = c.transform.matrix();
    // Columns are stored one after another; with a last row of 0 0 0 1 only the translation,
    // elements 12 to 14, changes.
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 4; ++col) m[col * 4 + r] -= scene_origin[r] * m[col * 4 + 3];
    PointCloudDraw d;
    for (int i = 0; i < 16; ++i) d.cloud_to_scene[i] = static_cast<float>(m[i]);
    const CloudBounds b = c.world_bounds(c.transform);
    d.z_min = static_cast<float>(b.min[2] - scene_origin[2]);
    d.z_max = static_cast<float>(b.max[2] - scene_origin[2]);
    d.key = c.points_id;
    d.point_size = c.point_size * point_scale;
    d.opacity = c.opacity;
    d.color_mode = shader_point_color_mode(c.color_mode);
    out.push_back(d);
  }
  renderer.set_point_cloud_draws(out);
}

}  // namespace dorvek
