#pragma once

// What the 3D renderer keeps and draws of the loaded point clouds: one
// upload per (points identity, revision), one draw record per visible cloud
// and frame. Placement travels in the draw record, so moving a cloud never
// uploads its points again.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "src/point_cloud/point_cloud.hpp"

namespace dorvek {

class Renderer3d;

// Shader colour modes: 0 own colours, 1 height ramp, 2 mono (unused),
// 3 own colours with soft edges (deviation display).
std::uint8_t shader_point_color_mode(CloudColorMode mode);

struct PointCloudDraw {
  std::array<float, 16> cloud_to_scene{};  // column by column
  std::uint64_t key = 0;                   // the cloud's points_id
  float point_size = 2.0f;                 // pixels at the picture's size
  float opacity = 1.0f;
  float z_min = 0.0f, z_max = 0.0f;  // the cloud's scene heights
  std::uint8_t color_mode = 0;
  friend bool operator==(const PointCloudDraw&, const PointCloudDraw&) = default;
};

struct PointCloudUpload {
  std::uint64_t points_id = 0;
  std::uint64_t revision = 0;
  std::vector<CloudPoint> points;  // position as stored, display colour
};

// Fills `out` with this frame's draw records and brings the renderer's
// uploads up to date. A cloud takes part while visible and not empty; at
// opacity 0 it keeps a draw record but no upload.
void draw_point_clouds(std::vector<PointCloudDraw>& out, const std::array<double, 3>& scene_origin,
                       Renderer3d& renderer, std::span<const PointCloud> clouds, float point_scale);

}  // namespace dorvek
