/*
 * Measures how far a cloud's points lie from the model surface and turns the distances into bands,
 * colours, element records and verdicts. Measuring stores distances, nearest slots and a copy of
 * the surface elements in the cloud, then hands over to classification. Classification reads only
 * the cloud, so it can run again with another scale or cutoff without the surface. The summary is
 * a separate path that samples points and leaves the stored distances alone. Geometry is in feet,
 * distances and thresholds in millimetres, and the cutoff arrives in metres.
 */
#include "src/point_cloud/deviation/cloud_deviation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "quelmar/base/units.hpp"
#include "src/point_cloud/surface/deviation_surface.hpp"

namespace dorvek {

namespace {

// Larger than any slot, so the range check in classification rejects it without a special case.
constexpr std::uint64_t kNoSlot = std::numeric_limits<std::uint64_t>::max();
using quelmar::kMillimetresPerFoot;
constexpr double kGrowFeet = 5.0;

// The matrix is stored column by column, with the translation in entries 12 to 14.
std::array<double, 3> place(const CloudMatrix& m, const CloudPoint& p) {
  std::array<double, 3> out{};
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p.x + m[4 + r] * p.y + m[8 + r] * p.z + m[12 + r];
  return out;
}

struct ElementTally {
  std::uint64_t points = 0;
  std::uint64_t beyond_first = 0;
  double sum = 0;
  // NaN means no point yet; the first distance replaces it.
  float max = std::numeric_limits<float>::quiet_NaN();
  std::uint32_t shown_band0 = 0;
  std::uint32_t shown_band1 = 0;
};

// Stops at the limit, because wrapping to 0 would drop a well-covered element below the verdict
// counts.
void saturating_increment(std::uint32_t& v) {
  if (v != std::numeric_limits<std::uint32_t>::max()) ++v;
}

// The cloud's box grows by the margin on every side and touching counts as overlap. A cloud from x
// = 1 to 2.5 reaches elements between -4 and 7.5.
bool boxes_overlap(const SurfaceElement& e, const CloudBounds& b) {
  for (int i = 0; i < 3; ++i)
    if (e.max[i] < b.min[i] - kGrowFeet || e.min[i] > b.max[i] + kGrowFeet) return false;
  return true;
}

// More points beyond t1 first; then records without measured points; then
// the larger maximum; then the smaller id.
bool record_before(const ElementDeviation& a, const ElementDeviation& b) {
  if (a.beyond_first != b.beyond_first) return a.beyond_first > b.beyond_first;
  if (a.max.has_value() != b.max.has_value()) return !a.max.has_value();
  if (a.max && b.max) {
    const float x = *a.max, y = *b.max;
    // NaN compares false with everything, so without this case the order would be inconsistent,
    // which `std::sort` does not allow.
    if (std::isnan(x) != std::isnan(y)) return std::isnan(x);  // NaN orders highest
    if (x != y) return x > y;
  }
  return a.id < b.id;
}

}  // namespace

// Makes thresholds finite, in range and ascending, as `band` expects. For example {300, NaN, 0}
// becomes {300, 125, 0.1} and is then sorted to {0.1, 125, 300}.
DeviationScale DeviationScale::normalized() const {
  static constexpr std::array<float, 3> kDefaults{50.0f, 125.0f, 250.0f};
  DeviationScale out = *this;
  for (int i = 0; i < 3; ++i) {
    const float t = thresholds[i];
    out.thresholds[i] = std::isfinite(t) ? std::clamp(t, 0.1f, 10'000'000.0f) : kDefaults[i];
  }
  std::sort(out.thresholds.begin(), out.thresholds.end());
  return out;
}

// Upper limits are inclusive: with 50, 125 and 250, a distance of 50 is band 0 and 250 is band 2.
// NaN would fall through to band 3, so callers must sort out non-finite values first.
int DeviationScale::band(float d) const {
  if (d <= thresholds[0]) return 0;
  if (d <= thresholds[1]) return 1;
  return d <= thresholds[2] ? 2 : 3;
}

DeviationVerdicts measure_cloud_deviations(PointCloud& cloud, const SurfaceIndex& surface,
                                           const DeviationScale& scale, bool set_deviation_mode,
                                           bool hide_beyond_cutoff, double cutoff_m) {
  const CloudMatrix m = cloud.transform.matrix();
  const std::size_t n = cloud.points.size();
  std::vector<float> deviations(n, std::numeric_limits<float>::quiet_NaN());
  std::vector<std::uint64_t> nearest(n, kNoSlot);
  // Each index is written by one task only, so the two vectors need no lock.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        const auto hit = surface.nearest(place(m, cloud.points[i]));
                        if (!hit) continue;
                        // The hit gives squared feet: 0.01 becomes 0.1 ft, then 30.48 mm.
                        const float d = static_cast<float>(std::sqrt(hit->squared_distance) *
                                                           kMillimetresPerFoot);
                        // Leaving here keeps the two vectors in step: no distance, no slot.
                        if (!std::isfinite(d)) continue;
                        deviations[i] = d;
                        nearest[i] = hit->element_slot;
                      }
                    });
  cloud.deviations = std::move(deviations);
  cloud.nearest = std::move(nearest);
  // Slots in `nearest` index this list, so the cloud keeps its own copy and stays readable after
  // the surface is rebuilt.
  cloud.surface_elements = std::make_shared<const std::vector<SurfaceElement>>(surface.elements);
  // Recorded so that a later move of the cloud shows up as a mismatch.
  cloud.measured_transform = cloud.transform;
  cloud.deviation_computed = true;
  if (set_deviation_mode) cloud.color_mode = CloudColorMode::Deviation;
  return classify_cloud_deviations(cloud, scale, hide_beyond_cutoff, cutoff_m);
}

DeviationVerdicts classify_cloud_deviations(PointCloud& cloud, const DeviationScale& raw_scale,
                                            bool hide_beyond_cutoff, double cutoff_m) {
  const DeviationScale scale = raw_scale.normalized();
  const float cutoff_mm = static_cast<float>(cutoff_m * 1000.0);
  static const std::vector<SurfaceElement> kNone;
  const std::vector<SurfaceElement>& elements =
      cloud.surface_elements ? *cloud.surface_elements : kNone;
  std::vector<ElementTally> tally(elements.size());
  DeviationVerdicts out;
  DeviationAudit& audit = out.audit;
  std::array<std::uint64_t, 4> shown_per_band{};
  // The shortest length bounds all indexed reads; points past it are coloured as having no data.
  const std::size_t n =
      std::min({cloud.points.size(), cloud.deviations.size(), cloud.nearest.size()});
  std::vector<std::array<std::uint8_t, 4>> colors(cloud.points.size());
  for (std::size_t i = 0; i < cloud.points.size(); ++i) {
    const std::uint8_t alpha = cloud.points[i].a;
    const float d = i < n ? cloud.deviations[i] : std::numeric_limits<float>::quiet_NaN();
    if (!std::isfinite(d)) {
      colors[i] = {scale.no_data[0], scale.no_data[1], scale.no_data[2], alpha};
      continue;
    }
    const int b = scale.band(d);
    ++audit.points_per_band[b];
    const std::uint64_t slot = cloud.nearest[i];
    // A point without a valid slot still counts in the bands but belongs to no element.
    ElementTally* element = slot < tally.size() ? &tally[slot] : nullptr;
    if (element) {
      ++element->points;
      if (b != 0) ++element->beyond_first;
      element->sum += d;
      element->max = std::isnan(element->max) ? d : std::max(element->max, d);
    }
    const auto& c = scale.bands[b];
    // The tallies above include points beyond the cutoff, while the counts below do not. With a
    // cutoff of 0.04 m, a point at 45 mm enters its element's mean and maximum but cannot help
    // confirm it.
    if (hide_beyond_cutoff && d > cutoff_mm) {
      colors[i] = {c[0], c[1], c[2], 0};
      continue;
    }
    ++audit.shown;
    ++shown_per_band[b];
    if (element && b == 0) saturating_increment(element->shown_band0);
    if (element && b == 1) saturating_increment(element->shown_band1);
    colors[i] = {c[0], c[1], c[2], alpha};
  }
  cloud.deviation_colors = std::move(colors);
  cloud.hide_beyond_cutoff = hide_beyond_cutoff;
  ++cloud.gpu_revision;

  const CloudBounds bounds = cloud.world_bounds(cloud.transform);
  std::vector<ElementDeviation> records;
  for (std::size_t slot = 0; slot < elements.size(); ++slot) {
    // Elements away from the cloud get neither a record nor a verdict, so they are not reported as
    // unconfirmed.
    if (!boxes_overlap(elements[slot], bounds)) continue;
    const ElementTally& t = tally[slot];
    ElementDeviation r;
    r.id = elements[slot].id;
    r.points = t.points;
    r.beyond_first = t.beyond_first;
    if (t.points > 0) {
      r.mean = static_cast<float>(t.sum / static_cast<double>(t.points));
      r.max = t.max;
    }
    records.push_back(r);
    // Three visible points in band 0 confirm an element; failing that, two in band 1 confirm it
    // partly. Two in band 0 and one in band 1 leave it unconfirmed, as does having no points at
    // all.
    if (t.shown_band0 >= 3) {
      out.confirmed.push_back(r.id);
    } else if (t.shown_band1 >= 2) {
      out.partly_confirmed.push_back(r.id);
    } else {
      out.unconfirmed.push_back(r.id);
    }
  }
  // Only the records are sorted; the verdict lists keep slot order.
  std::sort(records.begin(), records.end(), record_before);
  cloud.element_records = std::move(records);

  audit.first_threshold = scale.thresholds[0];
  for (const std::uint64_t c : audit.points_per_band) audit.measured += c;
  // At least 1, so that a cloud with nothing shown yields 0 percent instead of dividing by zero.
  // The percentages refer to shown points, whereas `measured` includes hidden ones.
  const double shown = static_cast<double>(std::max<std::uint64_t>(audit.shown, 1));
  audit.band0_percent = static_cast<double>(shown_per_band[0]) * 100.0 / shown;
  audit.band1_percent = static_cast<double>(shown_per_band[1]) * 100.0 / shown;
  audit.band23_percent = static_cast<double>(shown_per_band[2] + shown_per_band[3]) * 100.0 / shown;
  audit.elements = cloud.element_records.size();
  audit.confirmed = out.confirmed.size();
  audit.partly_confirmed = out.partly_confirmed.size();
  audit.unconfirmed = out.unconfirmed.size();
  cloud.audit = audit;
  return out;
}

DeviationSummary compute_deviation_summary(PointCloud& cloud, const SurfaceIndex& surface) {
  // Cleared first, so a cloud without any hit does not keep an old summary.
  cloud.summary.reset();
  const std::size_t n = cloud.points.size();
  // Rounds up to keep at most 2500 samples: 5001 points give a step of 3 and 1667 samples.
  const std::size_t step = std::max<std::size_t>((n + 2499) / 2500, 1);
  const CloudMatrix m = cloud.transform.matrix();
  std::vector<double> d;
  for (std::size_t i = 0; i < n; i += step)
    if (const auto hit = surface.nearest(place(m, cloud.points[i])))
      d.push_back(std::sqrt(hit->squared_distance) * kMillimetresPerFoot);
  if (d.empty()) return {};
  DeviationSummary s;
  s.count = d.size();
  double squares = 0;
  std::size_t within_50 = 0, within_150 = 0;
  for (const double v : d) {
    squares += v * v;
    // These limits are fixed and do not follow the deviation scale.
    within_50 += v <= 50.0 ? 1 : 0;
    within_150 += v <= 150.0 ? 1 : 0;
  }
  const double k = static_cast<double>(d.size());
  s.rms = std::sqrt(squares / k);
  std::sort(d.begin(), d.end());
  // For an even count this is the upper of the two middle values: the third of four.
  s.median = d[d.size() / 2];
  s.within_50 = static_cast<double>(within_50) * 100.0 / k;
  s.within_150 = static_cast<double>(within_150) * 100.0 / k;
  cloud.summary = s;
  return s;
}

// Builds a surface with nothing hidden on each call and drops it afterwards.
DeviationSummary compute_deviation_summary(PointCloud& cloud, const Model& model) {
  return compute_deviation_summary(cloud, build_model_surface(model, {}));
}

}  // namespace dorvek
