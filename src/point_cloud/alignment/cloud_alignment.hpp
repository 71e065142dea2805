#pragma once

// Placing a cloud without a placement file. Only the rotation about Z and
// the translation are solved; the unit never changes, and the base
// placement stays. Both commands end with PointCloud::set_transform, which
// drops measured deviations. Lengths are metres unless named feet; model
// boxes, levels and wall axes are feet.
//
// The floor a cloud sits on is the fullest 5 cm height bin of its lower
// points; the model's floor is its first level at or above -0.05 ft. The
// automatic fit estimates the dominant wall direction of model and cloud,
// tries the four quarter turns of their difference beside the current and
// the base placement, and refines the two best by an iterative
// closest-point fit against the element boxes (no spatial index: the
// sample is at most about 1100 points).

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "src/model/model.hpp"
#include "src/point_cloud/point_cloud.hpp"

namespace dorvek {

struct AlignmentBox {
  std::array<double, 3> min{};  // feet
  std::array<double, 3> max{};
};

// The height of the fullest 0.05 m bin of `values` within [lo, hi] (the
// higher bin on ties), when it holds more than 10 values.
std::optional<double> estimate_floor_height(std::span<const double> values, double lo, double hi);

// The world boxes of the elements to fit against, in element order: all but
// topography, planting and site, else all but topography.
std::vector<AlignmentBox> collect_alignment_boxes(const Model& model);

// (inliers x 100 - median distance in mm, inliers): inliers are sample
// points within 200 mm of their nearest element box under `t`.
std::pair<double, double> score_cloud_transform(const CloudTransform& t,
                                                std::span<const CloudPoint> sample,
                                                std::span<const AlignmentBox> boxes);

// Moves the cloud (rotation kept) so that its trimmed centre lies over the
// building's centre and its floor on the model's first storey.
void fit_cloud_offset(PointCloud& cloud, const Model& model);

// The automatic fit; false (nothing changed) without element boxes or points.
bool align_cloud_icp(PointCloud& cloud, const Model& model);

}  // namespace dorvek
