#include "src/point_cloud/cloud_band_sampler.hpp"

#include <algorithm>

namespace dorvek {

CloudBandSampler::CloudBandSampler(std::span<const BandPoint> points, std::size_t step,
                                   double scale, double lo, double hi)
    : points_(points), step_(std::max<std::size_t>(step, 1)), scale_(scale), lo_(lo), hi_(hi) {}

std::optional<BandPoint> CloudBandSampler::next_cloud_point_in_band() {
  while (position_ < points_.size()) {
    const BandPoint& point = points_[position_];
    // Stepping past the end must not wrap on a huge step.
    position_ = step_ > points_.size() - position_ ? points_.size() : position_ + step_;
    const double height = point.z * scale_;
    // Both comparisons are false for NaN, so such a point is passed over.
    if (lo_ <= height && height <= hi_) return point;
  }
  return std::nullopt;
}

}  // namespace dorvek
