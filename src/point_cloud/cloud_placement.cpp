// The placements a cloud gets from outside its file: the two-point tool and
// the stored placement of one known survey.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "quelmar/base/units.hpp"
#include "src/point_cloud/point_cloud.hpp"

namespace dorvek {

namespace {

using quelmar::kMetresPerFoot;

// Folds only A to Z; other bytes must match exactly, so names differing in the case of an accented
// letter are unequal.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (low(a[i]) != low(b[i])) return false;
  }
  return true;
}

// An empty configured name matches nothing, whatever the model is called. The level ids may come
// in any order and among others, but all three must be present.
bool model_is_the_survey(const BuiltinAlignmentModel& model, std::string_view model_name) {
  if (model_name.empty() || model.rvt_version != 2023u) return false;
  if (model.name.size() != 12 || !equals_ignoring_ascii_case(model.name, model_name)) return false;
  for (std::int64_t id : {std::int64_t{65173}, std::int64_t{22962794}, std::int64_t{22962797}})
    if (std::find(model.level_ids.begin(), model.level_ids.end(), id) == model.level_ids.end())
      return false;
  return true;
}

// Each format has its own point count, and a count belonging to another format is refused. A null
// format reads as an empty label and fits none.
bool cloud_is_the_survey(const PointCloud& cloud) {
  const std::string_view format = cloud.format ? cloud.format : "";
  if (format == "LAZ") return cloud.source_points == 772513042u;
  if (format == "LAS") return cloud.source_points == 24141033u;
  if (format == "RCS")
    return cloud.scan_origin && cloud.source_points == 24124119u &&
           equals_ignoring_ascii_case(cloud.title, "l1_rgb_32");
  return false;
}

// Adds the scan origin back so that bounds stored relative to it meet the same limits as absolute
// ones: a local minimum x of -90 with an origin of 2000 is tested as 1910. A NaN bound fails.
bool in_survey_window(const PointCloud& cloud) {
  std::array<double, 3> o{};
  if (cloud.scan_origin) o = *cloud.scan_origin;
  const double x0 = cloud.local.min[0] + o[0], x1 = cloud.local.max[0] + o[0];
  const double y0 = cloud.local.min[1] + o[1], y1 = cloud.local.max[1] + o[1];
  const double z0 = cloud.local.min[2] + o[2], z1 = cloud.local.max[2] + o[2];
  return x0 >= 1900 && x0 < 1925 && x1 > 2060 && x1 <= 2090 && y0 >= 960 && y0 < 990 && y1 > 1070 &&
         y1 <= 1100 && z0 >= -1 && z0 < 3 && z1 > 16 && z1 <= 22;
}

}  // namespace

// Takes the two shown points back to cloud metres through the current placement, then turns and
// shifts the cloud so p1 lands on q1. Only the direction of q1 to q2 is used: nothing is scaled,
// so p2 reaches the line but not necessarily q2.
void PointCloud::place_by_two_points(const std::array<double, 3>& p1,
                                     const std::array<double, 3>& p2,
                                     const std::array<double, 3>& q1,
                                     const std::array<double, 2>& q2, bool use_z) {
  const CloudMatrix inv = mat4_inverse(transform.matrix());
  const double f = cloud_unit_to_metres(transform.unit);
  auto to_cloud_metres = [&](const std::array<double, 3>& p) {
    std::array<double, 3> out{};
    for (int r = 0; r < 3; ++r)
      out[r] = (inv[r] * p[0] + inv[4 + r] * p[1] + inv[8 + r] * p[2] + inv[12 + r]) * f;
    return out;
  };
  const std::array<double, 3> a = to_cloud_metres(p1);
  const std::array<double, 3> b = to_cloud_metres(p2);
  // The difference of two angles can reach a full turn either way, so it is wrapped into (-180,
  // 180]: 340 becomes -20, and -180 becomes 180.
  double deg = (std::atan2(q2[1] - q1[1], q2[0] - q1[0]) - std::atan2(b[1] - a[1], b[0] - a[0])) *
               180.0 / std::numbers::pi;
  while (deg > 180.0) deg -= 360.0;
  while (deg <= -180.0) deg += 360.0;
  const double theta = deg * std::numbers::pi / 180.0;
  CloudTransform t;
  t.rotate_z_deg = deg;
  t.unit = transform.unit;
  // Solves q1 = R * a + translate for the translation, in metres. This relies on the new transform
  // turning about the origin, so the old pivot is not carried over.
  t.translate[0] = q1[0] * kMetresPerFoot - (std::cos(theta) * a[0] - std::sin(theta) * a[1]);
  t.translate[1] = q1[1] * kMetresPerFoot - (std::sin(theta) * a[0] + std::cos(theta) * a[1]);
  t.translate[2] = use_z ? q1[2] * kMetresPerFoot - a[2] : transform.translate[2];
  set_transform(t);
}

bool PointCloud::apply_builtin_alignment(const BuiltinAlignmentModel& model,
                                         std::string_view model_name) {
  if (placed) return false;
  CloudTransform fallback;
  if (scan_origin) fallback.translate = *scan_origin;
  CloudTransform stored;
  stored.rotate_z_deg = 0.08011251212656234;
  stored.pivot_m = {80, 55, 0};
  stored.translate = {-1911.1980990738227, -977.8067168724848, -3.65};
  // Points relative to a scan origin need that origin added after turning it by the stored angle,
  // whose cosine and sine are c and s.
  if (scan_origin) {
    const double c = 0.9999990224806355, s = 0.0013982266530543426;
    const std::array<double, 3>& o = *scan_origin;
    stored.translate[0] += c * o[0] - s * o[1];
    stored.translate[1] += s * o[0] + c * o[1];
    stored.translate[2] += o[2];
  }
  if (!model_is_the_survey(model, model_name)) {
    // Withdraws the stored placement only if neither transform has changed since it was set. The
    // result is false even when the cloud moves here, so false does not mean "unchanged".
    if (base_transform == stored && transform == stored) {
      set_transform(fallback);
      base_transform = fallback;
    }
    return false;
  }
  // Both transforms must still be the fallback, so a cloud moved by hand is kept, and a second
  // call after success returns false and leaves the stored placement.
  if (!cloud_is_the_survey(*this) || !(base_transform == fallback) || !(transform == fallback) ||
      !in_survey_window(*this))
    return false;
  set_transform(stored);
  base_transform = stored;
  return true;
}

}  // namespace dorvek
