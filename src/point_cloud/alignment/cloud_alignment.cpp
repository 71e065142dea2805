/*
 * Places a point cloud over a building model, by a plain shift or by a full alignment.
 * fit_cloud_offset() keeps the rotation and matches floor height and plan centre.
 * align_cloud_icp() scores six starting placements against the element boxes, runs refine_once()
 * on the best two and keeps the better result. CloudTransform::apply() yields feet, as do model
 * coordinates and boxes, while translations, pivots and floor heights are in metres, so each
 * crossing needs a factor. Both entry points change the cloud through set_transform() at the very
 * end.
 */
#include "src/point_cloud/alignment/cloud_alignment.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "quelmar/base/units.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"

namespace dorvek {

namespace {

using quelmar::kMetresPerFoot;
constexpr double kFeetPerMetre = 3.2808398950131235;
constexpr double kDegrees = 180.0 / std::numbers::pi;

std::array<double, 3> in_metres(const CloudTransform& t, const CloudPoint& p) {
  std::array<double, 3> v = t.apply(p.x, p.y, p.z);
  for (double& c : v) c *= kMetresPerFoot;
  return v;
}

// Mean of the middle 80 % of sorted values.
double trimmed_mean(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size();
  const std::size_t k = m / 10;
  // For 25 values k is 2 and indices 2 to 22 are averaged. `v` must not be empty; a single value
  // is its own mean.
  const std::size_t end = std::max(m - k, k + 1);
  double sum = 0;
  for (std::size_t i = k; i < end; ++i) sum += v[i];
  return sum / static_cast<double>(end - k);
}

// Walls at right angles count as one direction. The result lies in (-45, 45]: 100 becomes 10, and
// -45 becomes 45.
double fold_quarter(double degrees) {
  while (degrees > 45.0) degrees -= 90.0;
  while (degrees <= -45.0) degrees += 90.0;
  return degrees;
}

// An angle of 10 falls into bin 110, whose centre reads back as 10.25. The clamp takes 45, which
// computes to 180, into the last bin.
int half_degree_bin(double folded) {
  return std::clamp(static_cast<int>(std::floor((folded + 45.0) * 2.0)), 0, 179);
}

// The fullest bin, the later one on ties.
std::size_t fullest(const std::array<double, 180>& bins) {
  // With all bins empty this gives the last index, so callers check the count before they use it.
  std::size_t best = 0;
  for (std::size_t i = 1; i < bins.size(); ++i)
    if (bins[i] >= bins[best]) best = i;
  return best;
}

double squared_distance_to_box(const std::array<double, 3>& p, const AlignmentBox& b,
                               std::array<double, 3>* clamped = nullptr) {
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    // Inside the box the clamp changes nothing, so a point within an element has distance 0; lying
    // 2 beyond a face adds 4.
    const double q = std::clamp(p[i], b.min[i], b.max[i]);
    if (clamped) (*clamped)[i] = q;
    sum += (p[i] - q) * (p[i] - q);
  }
  return sum;
}

// Nearest box in order; a strictly smaller distance replaces, 0 ends.
double nearest_box(const std::array<double, 3>& p, std::span<const AlignmentBox> boxes,
                   std::array<double, 3>* clamped = nullptr) {
  double best = std::numeric_limits<double>::infinity();
  for (const AlignmentBox& b : boxes) {
    std::array<double, 3> q{};
    const double d = squared_distance_to_box(p, b, &q);
    if (d < best) {
      best = d;
      if (clamped) *clamped = q;
      if (d == 0) break;
    }
  }
  return best;
}

double model_floor_target(const Model& model) {
  // Takes the first level in list order at or above -0.05 ft, which passes over basements; the
  // bottom of the building stands in when no level qualifies.
  for (const Level& level : model.levels)
    if (level.elevation >= -0.05) return level.elevation * kMetresPerFoot;
  return model.building_bounds().min[2] * kMetresPerFoot;
}

std::array<double, 2> model_centre(const Model& model) {
  const Model::Box b = model.building_bounds();
  return {(b.min[0] + b.max[0]) / 2 * kMetresPerFoot, (b.min[1] + b.max[1]) / 2 * kMetresPerFoot};
}

double model_wall_angle(const Model& model) {
  std::array<double, 180> bins{};
  for (const auto& [id, element] : model.elements) {
    if (!element.wall_line) continue;
    const double dx = element.wall_line->end[0] - element.wall_line->start[0];
    const double dy = element.wall_line->end[1] - element.wall_line->start[1];
    const double length = std::hypot(dx, dy);
    // Written as a negation so that NaN lengths are skipped too. Longer walls weigh more in their
    // bin.
    if (!(length >= 0.5)) continue;
    bins[half_degree_bin(fold_quarter(std::atan2(dy, dx) * kDegrees))] += length;
  }
  const std::size_t best = fullest(bins);
  return bins[best] > 0 ? (static_cast<double>(best) + 0.5) * 0.5 - 45.0 : 0.0;
}

double cloud_wall_angle(const PointCloud& cloud, double floor, double f) {
  const std::size_t n = cloud.points.size();
  const std::size_t stride = std::max<std::size_t>(n / 20000, 1);
  std::vector<std::array<double, 2>> band;
  for (std::size_t i = 0; i < n; i += stride) {
    const CloudPoint& p = cloud.points[i];
    const double z = p.z * f;
    if (z >= floor + 0.6 && z <= floor + 2.6) band.push_back({p.x * f, p.y * f});
  }
  if (band.size() < 40) return 0.0;
  std::array<double, 180> bins{};
  const std::size_t step = std::max<std::size_t>(band.size() / 1500, 1);
  // Pairs a point with up to 12 that follow it in storage order, so the directions show walls only
  // where neighbours in the list are also neighbours in space.
  for (std::size_t a = 0; a < band.size(); a += step)
    for (std::size_t j = a + 1; j <= a + 12 && j < band.size(); ++j) {
      const double dx = band[j][0] - band[a][0];
      const double dy = band[j][1] - band[a][1];
      const double d = std::hypot(dx, dy);
      if (d >= 0.25 && d <= 2.5)
        bins[half_degree_bin(fold_quarter(std::atan2(dy, dx) * kDegrees))] += 1;
    }
  const std::size_t best = fullest(bins);
  return bins[best] >= 6 ? (static_cast<double>(best) + 0.5) * 0.5 - 45.0 : 0.0;
}

// One closest-point step: turns the placed sample about its centre towards
// the boxes and moves it onto them. Written for any pivot: the pivot plus
// the translation is what turns with the points.
void refine_once(CloudTransform& t, std::span<const CloudPoint> sample,
                 std::span<const AlignmentBox> boxes, double limit_m) {
  const double limit_ft = limit_m * kFeetPerMetre;
  std::vector<std::array<double, 3>> p_m, q_m;
  for (const CloudPoint& s : sample) {
    const std::array<double, 3> p = t.apply(s.x, s.y, s.z);
    std::array<double, 3> q{};
    const double d2 = nearest_box(p, boxes, &q);
    // Points farther than the limit from their nearest box take no part, so strays do not pull the
    // cloud.
    if (!(std::sqrt(d2) <= limit_ft)) continue;
    p_m.push_back({p[0] * kMetresPerFoot, p[1] * kMetresPerFoot, p[2] * kMetresPerFoot});
    q_m.push_back({q[0] * kMetresPerFoot, q[1] * kMetresPerFoot, q[2] * kMetresPerFoot});
  }
  const std::size_t k = p_m.size();
  if (k < 12) return;
  double px = 0, py = 0, qx = 0, qy = 0;
  for (std::size_t i = 0; i < k; ++i) {
    px += p_m[i][0], py += p_m[i][1], qx += q_m[i][0], qy += q_m[i][1];
  }
  px /= static_cast<double>(k), py /= static_cast<double>(k);
  qx /= static_cast<double>(k), qy /= static_cast<double>(k);
  // Sums of dot and cross products of the centred pairs; their atan2 is the plan rotation that
  // fits best in the least-squares sense.
  double c = 0, s = 0;
  std::vector<double> dz(k);
  for (std::size_t i = 0; i < k; ++i) {
    const double ax = p_m[i][0] - px, ay = p_m[i][1] - py;
    const double bx = q_m[i][0] - qx, by = q_m[i][1] - qy;
    c += ax * bx + ay * by;
    s += ax * by - bx * ay;
    dz[i] = q_m[i][2] - p_m[i][2];
  }
  // The floor under `c` keeps the angle within a quarter turn, and the clamp limits one step to
  // 0.2 rad, about 11.5 degrees.
  const double step = std::clamp(std::atan2(s, std::max(c, 1e-9)), -0.2, 0.2);
  t.rotate_z_deg += step * kDegrees;
  // With step 0 the formula only adds the shift of the centres: pivot 0, translation 5, px 2 and
  // qx 3 give 3 + 3 = 6.
  const double ox = t.pivot_m[0] + t.translate[0] - px;
  const double oy = t.pivot_m[1] + t.translate[1] - py;
  t.translate[0] = qx + std::cos(step) * ox - std::sin(step) * oy - t.pivot_m[0];
  t.translate[1] = qy + std::sin(step) * ox + std::cos(step) * oy - t.pivot_m[1];
  std::sort(dz.begin(), dz.end());
  t.translate[2] += std::clamp(dz[k / 2], -0.6, 0.6);
}

}  // namespace

std::optional<double> estimate_floor_height(std::span<const double> values, double lo, double hi) {
  const double span = std::ceil((hi - lo) / 0.05);
  // Tested before the cast, since converting a non-finite or huge double to an integer is
  // undefined. 4000 bins of 5 cm cover 200 m; an inverted range falls back to one bin.
  if (!std::isfinite(span) || std::max(span, 1.0) > 4000) return std::nullopt;
  const std::size_t n = static_cast<std::size_t>(std::max(span, 1.0));
  std::vector<std::size_t> bins(n, 0);
  std::size_t counted = 0;
  for (const double v : values) {
    if (!(v >= lo && v <= hi)) continue;
    const std::size_t b = std::min(static_cast<std::size_t>((v - lo) / 0.05), n - 1);
    ++bins[b];
    ++counted;
  }
  if (n == 1) return counted > 10 ? std::optional(lo + 0.025) : std::nullopt;
  std::size_t best = 0;
  for (std::size_t i = 1; i < n; ++i)
    if (bins[i] >= bins[best]) best = i;
  // A peak of 10 values or fewer gives no floor. Otherwise the bin centre is returned: bin 3 with
  // `lo` 0 gives 0.175.
  if (bins[best] <= 10) return std::nullopt;
  return lo + (static_cast<double>(best) + 0.5) * 0.05;
}

std::vector<AlignmentBox> collect_alignment_boxes(const Model& model) {
  auto collect = [&](std::initializer_list<std::string_view> left_out) {
    std::vector<AlignmentBox> out;
    for (const auto& [id, e] : model.elements) {
      if (!std::isfinite(e.lo[0])) continue;
      const std::string_view label = category_label_for_ifc_class(e.ifc);
      if (std::find(left_out.begin(), left_out.end(), label) != left_out.end()) continue;
      out.push_back({e.lo, e.hi});
    }
    return out;
  };
  std::vector<AlignmentBox> boxes = collect({"Топография", "Озеленение", "Генплан"});
  // A model made of nothing but greenery and site plan still gets boxes; terrain stays out in both
  // passes.
  if (boxes.empty()) boxes = collect({"Топография"});
  return boxes;
}

std::pair<double, double> score_cloud_transform(const CloudTransform& t,
                                                std::span<const CloudPoint> sample,
                                                std::span<const AlignmentBox> boxes) {
  std::vector<double> mm;
  mm.reserve(sample.size());
  double inliers = 0;
  for (const CloudPoint& p : sample) {
    const double d = std::sqrt(nearest_box(t.apply(p.x, p.y, p.z), boxes)) * 304.8;
    if (d <= 200.0) inliers += 1;
    mm.push_back(d);
  }
  if (mm.empty()) return {0.0, 0.0};
  std::sort(mm.begin(), mm.end());
  // One more point within 200 mm outweighs 100 mm of median distance: 400 inliers with a median of
  // 35 mm score 39965.
  return {inliers * 100.0 - mm[mm.size() / 2], inliers};
}

void fit_cloud_offset(PointCloud& cloud, const Model& model) {
  CloudTransform work = cloud.transform;
  // Measured without translation, the cloud's centre and floor can be subtracted from the model's
  // to give the new translation directly.
  work.translate = {0, 0, 0};
  const std::size_t n = cloud.points.size();
  const std::size_t stride = std::max<std::size_t>(n / 6000, 1);
  std::vector<double> xs, ys, zs;
  for (std::size_t i = 0; i < n; i += stride) {
    const std::array<double, 3> v = in_metres(work, cloud.points[i]);
    xs.push_back(v[0]), ys.push_back(v[1]), zs.push_back(v[2]);
  }
  double floor = 0, cx = 0, cy = 0;
  if (xs.size() < 10) {
    const CloudBounds b = cloud.world_bounds(work);
    floor = b.min[2] * kMetresPerFoot;
    cx = (b.min[0] + b.max[0]) / 2 * kMetresPerFoot;
    cy = (b.min[1] + b.max[1]) / 2 * kMetresPerFoot;
  } else {
    std::vector<double> sorted = zs;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t m = sorted.size();
    // The floor is sought between the 5th and 45th percentile of height, a window of at least 0.5
    // m, which cuts off stray low points and the upper half.
    const double z5 = sorted[m / 20];
    const double z45 = sorted[m * 45 / 100];
    floor = estimate_floor_height(sorted, z5, std::max(z45, z5 + 0.5)).value_or(z5);
    cx = trimmed_mean(std::move(xs));
    cy = trimmed_mean(std::move(ys));
  }
  const std::array<double, 2> centre = model_centre(model);
  CloudTransform t = cloud.transform;
  t.translate = {centre[0] - cx, centre[1] - cy, model_floor_target(model) - floor};
  cloud.set_transform(t);
}

bool align_cloud_icp(PointCloud& cloud, const Model& model) {
  const std::vector<AlignmentBox> boxes = collect_alignment_boxes(model);
  const std::size_t n = cloud.points.size();
  if (boxes.empty() || n == 0) return false;
  std::vector<CloudPoint> sample;
  for (std::size_t i = 0, stride = std::max<std::size_t>(n / 550, 1); i < n; i += stride)
    sample.push_back(cloud.points[i]);

  const double f = cloud_unit_to_metres(cloud.transform.unit);
  const double zlo = cloud.local.min[2] * f;
  // A cloud 10 m high is searched in its lowest 3.5 m; a flat one still gets 0.175 m.
  const double zhi = zlo + 0.35 * std::max(cloud.local.max[2] * f - zlo, 0.5);
  std::vector<double> heights;
  for (std::size_t i = 0, stride = std::max<std::size_t>(n / 50000, 1); i < n; i += stride) {
    const double z = cloud.points[i].z * f;
    if (z >= zlo && z <= zhi) heights.push_back(z);
  }
  const double cloud_floor = estimate_floor_height(heights, zlo, zhi).value_or(zlo);
  // Both angles are bin centres, so their shared quarter-degree offset cancels out. The cloud's
  // angle is taken from untransformed points, so the difference is a complete rotation rather than
  // a correction.
  const double base =
      fold_quarter(model_wall_angle(model) - cloud_wall_angle(cloud, cloud_floor, f));

  std::vector<CloudTransform> candidates{cloud.transform, cloud.base_transform};
  const std::array<double, 2> centre = model_centre(model);
  const double floor_target = model_floor_target(model);
  // Folded angles cannot tell quarter turns apart, so all four are tried.
  for (int quarter = 0; quarter < 4; ++quarter) {
    CloudTransform t;
    t.rotate_z_deg = base + 90.0 * quarter;
    t.unit = cloud.transform.unit;
    std::vector<double> xs, ys;
    for (const CloudPoint& p : sample) {
      const std::array<double, 3> v = in_metres(t, p);
      xs.push_back(v[0]), ys.push_back(v[1]);
    }
    t.translate = {centre[0] - trimmed_mean(std::move(xs)), centre[1] - trimmed_mean(std::move(ys)),
                   floor_target - cloud_floor};
    candidates.push_back(t);
  }
  std::vector<std::pair<double, CloudTransform>> scored;
  for (const CloudTransform& t : candidates)
    scored.emplace_back(score_cloud_transform(t, sample, boxes).first, t);
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });

  // Limits in metres: wide ones first catch a badly placed cloud, narrow ones then leave just
  // close pairs to settle it.
  static constexpr double kLimits[] = {2.5, 1.5, 0.9, 0.6, 0.45, 0.35, 0.25, 0.25, 0.2, 0.2};
  std::optional<CloudTransform> result;
  double best = -std::numeric_limits<double>::infinity();
  for (std::size_t c = 0; c < 2 && c < scored.size(); ++c) {
    CloudTransform t = scored[c].second;
    for (const double limit : kLimits) refine_once(t, sample, boxes, limit);
    // Scored anew, since refinement can reverse the order of the two; on a tie the first stays.
    const double score = score_cloud_transform(t, sample, boxes).first;
    if (score > best) {
      best = score;
      result = t;
    }
  }
  if (!result) return false;
  cloud.set_transform(*result);
  return true;
}

}  // namespace dorvek
