#pragma once

// Stepping through a point cloud for the automatic alignment: every n-th
// point, kept only when its scaled height lies in a band (the alignment
// looks for wall sections at one height, so floor and ceiling points would
// only add noise).

#include <cstddef>
#include <optional>
#include <span>

namespace dorvek {

struct BandPoint {
  float x = 0;
  float y = 0;
  double z = 0;
};

class CloudBandSampler {
 public:
  // A step below 1 counts as 1.
  CloudBandSampler(std::span<const BandPoint> points, std::size_t step, double scale, double lo,
                   double hi);

  // The next candidate (positions 0, n, 2n, …) with lo ≤ z · scale ≤ hi, or
  // none at the end of the list. A product that is not a number is never in
  // the band.
  std::optional<BandPoint> next_cloud_point_in_band();

 private:
  std::span<const BandPoint> points_;
  std::size_t step_;
  double scale_;
  double lo_;
  double hi_;
  std::size_t position_ = 0;
};

}  // namespace dorvek
