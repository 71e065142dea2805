#pragma once

// The deviation of a cloud point is its distance in millimetres from the
// nearest model triangle, after the cloud's current placement. Unsigned: a
// point inside a solid counts as one outside it. No search radius.
//
// Bands of the scale, with sorted thresholds t1 <= t2 <= t3: d <= t1 is band
// 0, d <= t2 band 1, d <= t3 band 2, beyond band 3 (each upper threshold
// belongs to the lower band).

#include <array>
#include <cstdint>
#include <vector>

#include "src/model/model.hpp"
#include "src/model/spatial/surface_index.hpp"
#include "src/point_cloud/deviation/deviation_scale.hpp"
#include "src/point_cloud/point_cloud.hpp"

namespace dorvek {

// The element verdicts of a classification, each in surface element order.
struct DeviationVerdicts {
  DeviationAudit audit;
  std::vector<std::int64_t> confirmed;
  std::vector<std::int64_t> partly_confirmed;
  std::vector<std::int64_t> unconfirmed;
};

// Measures every point on the thread pool (results in point order), stores
// the deviations, nearest elements and the measuring placement in the cloud,
// optionally switches it to deviation colours, then classifies.
DeviationVerdicts measure_cloud_deviations(PointCloud& cloud, const SurfaceIndex& surface,
                                           const DeviationScale& scale, bool set_deviation_mode,
                                           bool hide_beyond_cutoff, double cutoff_m);

// Colours, band totals and element records from the deviations the cloud
// holds: for recolouring after the scale or the cut-off changed. Points
// beyond a set cut-off are counted but drawn transparent. An element is
// confirmed with at least 3 shown points in band 0, partly confirmed with at
// least 2 in band 1, else unconfirmed.
DeviationVerdicts classify_cloud_deviations(PointCloud& cloud, const DeviationScale& scale,
                                            bool hide_beyond_cutoff, double cutoff_m);

// RMS, median and shares within 50 and 150 mm over every ceil(n / 2500)-th
// point, against every element of the model. Stored in the cloud unless no
// point found a surface (then all zeros, and the cloud keeps none).
DeviationSummary compute_deviation_summary(PointCloud& cloud, const Model& model);
// The same against a surface already built.
DeviationSummary compute_deviation_summary(PointCloud& cloud, const SurfaceIndex& surface);

}  // namespace dorvek
