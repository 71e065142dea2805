#pragma once

// Questions the plan and 3D views ask of the loaded clouds: the cloud point
// nearest a cursor, the box that crops the 3D view to the clouds, and whether
// a file name is a cloud at all.

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "src/point_cloud/point_cloud.hpp"

namespace dorvek {

// The displayed point nearest `target` in plan (model feet) within `radius`
// and with its height in [z_min, z_max]; its model position. Large clouds
// are thinned to at most about 160,000 tested points so the cursor stays
// interactive; on a tie the earlier point wins.
std::optional<std::array<double, 3>> snap_to_cloud_point(const PointCloud& cloud,
                                                         const std::array<double, 2>& target,
                                                         double z_min, double z_max, double radius);

// The 3D section box around the visible clouds, cut to the model's box in
// plan: heights come from a sample of points over the model (2 % trimmed at
// each end so stray returns do not stretch it). None when too few points lie
// over the model or the clouds miss it.
std::optional<CloudBounds> cloud_section_box(std::span<const PointCloud> clouds,
                                             const CloudBounds& model_box);

// By extension only, ASCII case ignored.
bool is_point_cloud_file(std::string_view file_name);

}  // namespace dorvek
