/*
 * Maps a cloud into model feet and decides how its points are coloured. A CloudTransform becomes
 * one column-major matrix, which both point mapping and bounds read. The placement setters here
 * end in set_transform, which drops deviation results once the placement differs from the one they
 * were measured under. point_color makes the same comparison itself before it uses those results,
 * so stale colours are not shown.
 */
#include "src/point_cloud/point_cloud.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace dorvek {

namespace {

constexpr double kFeetPerMetre = 3.2808398950131235;

std::atomic<std::uint64_t> g_next_points_id{1};

CloudMatrix identity() {
  CloudMatrix m{};
  m[0] = m[5] = m[10] = m[15] = 1.0;
  return m;
}

// Applies b first, then a. Both are stored by column, so a[k * 4 + r] walks along row r of a.
CloudMatrix multiply(const CloudMatrix& a, const CloudMatrix& b) {
  CloudMatrix out{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = sum;
    }
  return out;
}

CloudMatrix translation(double x, double y, double z) {
  CloudMatrix m = identity();
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

// NaN stands for "no value yet". A plain std::min would return one or the other depending on
// argument order, as comparisons with NaN are false.
double min_ignoring_nan(double a, double b) {
  return std::isnan(a) ? b : (std::isnan(b) ? a : std::min(a, b));
}
double max_ignoring_nan(double a, double b) {
  return std::isnan(a) ? b : (std::isnan(b) ? a : std::max(a, b));
}

}  // namespace

double cloud_unit_to_feet(CloudUnit unit) {
  switch (unit) {
    case CloudUnit::M: return kFeetPerMetre;
    case CloudUnit::Mm: return 0.0032808398950131233;
    case CloudUnit::Ft: return 1.0;
  }
  // Reached only by a value outside the enumerators, which then counts as metres.
  return kFeetPerMetre;
}

double cloud_unit_to_metres(CloudUnit unit) {
  switch (unit) {
    case CloudUnit::M: return 1.0;
    case CloudUnit::Mm: return 0.001;
    case CloudUnit::Ft: return 0.3048;
  }
  return 1.0;
}

// The product is applied from right to left: scale, move the pivot to the origin, turn, move back
// and translate. The scale goes straight to feet, so pivot and translation, given in metres, are
// multiplied by k. With no turn or pivot, x = 1000 mm and a translation of 1 m give 3.28 + 3.28 =
// 6.56 feet.
CloudMatrix CloudTransform::matrix() const {
  const double k = kFeetPerMetre;
  const double s = cloud_unit_to_feet(unit);
  const double theta = rotate_z_deg * std::numbers::pi / 180.0;
  CloudMatrix rz = identity();
  rz[0] = std::cos(theta);
  rz[1] = std::sin(theta);
  rz[4] = -std::sin(theta);
  rz[5] = std::cos(theta);
  CloudMatrix scale = identity();
  scale[0] = scale[5] = scale[10] = s;
  const CloudMatrix to =
      translation(k * (translate[0] + pivot_m[0]), k * (translate[1] + pivot_m[1]),
                  k * (translate[2] + pivot_m[2]));
  const CloudMatrix from = translation(-k * pivot_m[0], -k * pivot_m[1], -k * pivot_m[2]);
  return multiply(multiply(multiply(to, rz), from), scale);
}

CloudMatrix mat4_inverse(const CloudMatrix& m) {
  // Element (row r, column c) is m[c * 4 + r]; the inverse is the adjugate
  // (transposed cofactors) over the determinant.
  auto at = [&](int r, int c) { return m[c * 4 + r]; };
  // Determinant of the 3x3 matrix left after striking out one row and one column; rows and cols
  // list the indices that remain.
  auto minor3 = [&](int skip_r, int skip_c) {
    int rows[3], cols[3];
    for (int i = 0, k = 0; i < 4; ++i)
      if (i != skip_r) rows[k++] = i;
    for (int i = 0, k = 0; i < 4; ++i)
      if (i != skip_c) cols[k++] = i;
    auto e = [&](int i, int j) { return at(rows[i], cols[j]); };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
           e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
  };
  CloudMatrix cof{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) cof[c * 4 + r] = (((r + c) & 1) ? -1.0 : 1.0) * minor3(r, c);
  double det = 0.0;
  // Expands along row 0, reusing the signed cofactors already computed.
  for (int c = 0; c < 4; ++c) det += at(0, c) * cof[c * 4 + 0];
  CloudMatrix out{};
  // inverse(r, c) = cofactor(c, r) / det
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = cof[r * 4 + c] / det;
  return out;
}

std::array<double, 3> CloudTransform::apply(float x, float y, float z) const {
  const CloudMatrix m = matrix();
  const double p[3] = {x, y, z};
  std::array<double, 3> out{};
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
  return out;
}

std::uint64_t next_cloud_points_id() {
  // Relaxed order is enough: the ids only have to differ, and they publish no other data.
  return g_next_points_id.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t PointCloud::gpu_point_count() const {
  const std::uint64_t step = std::max<std::uint64_t>(display_step, 1);
  // Rounds up, because point 0 is kept: 10 points at step 3 give (10 + 2) / 3 = 4.
  return (points.size() + step - 1) / step;
}

std::array<std::uint8_t, 4> PointCloud::point_color(std::size_t index) const {
  if (index >= points.size()) std::abort();
  const CloudPoint& p = points[index];
  // Deviation colours count only when measured under the current placement and present for each
  // point. A placement holding NaN never equals itself, so it never qualifies.
  const bool usable = (color_mode == CloudColorMode::Deviation || hide_beyond_cutoff) &&
                      measured_transform && *measured_transform == transform &&
                      deviation_colors.size() == points.size();
  if (usable && color_mode == CloudColorMode::Deviation) {
    std::array<std::uint8_t, 4> c = deviation_colors[index];
    if (hide_deviation_at_most && index < deviations.size()) {
      const float d = deviations[index];
      // NaN fails the <= test, so points without a finite distance need their own check to be
      // hidden.
      if (!std::isfinite(d) || d <= *hide_deviation_at_most) c[3] = 0;
    }
    return c;
  }
  std::array<std::uint8_t, 4> c =
      color_mode == CloudColorMode::Single
          ? std::array<std::uint8_t, 4>{single_color[0], single_color[1], single_color[2], p.a}
          : std::array<std::uint8_t, 4>{p.r, p.g, p.b, p.a};
  // Outside Deviation mode, usable implies hide_beyond_cutoff, so only the alpha is borrowed and
  // the colour stays.
  if (usable) c[3] = deviation_colors[index][3];
  return c;
}

CloudBounds PointCloud::world_bounds(const CloudTransform& t) const {
  const CloudMatrix m = t.matrix();
  // Starting from NaN lets the first corner set each bound; an axis with no number stays NaN.
  CloudBounds out{{NAN, NAN, NAN}, {NAN, NAN, NAN}};
  for (int corner = 0; corner < 8; ++corner) {
    // Each bit of corner picks max or min on one axis: 5 is binary 101, so max x, min y, max z.
    const double p[3] = {(corner & 1) ? local.max[0] : local.min[0],
                         (corner & 2) ? local.max[1] : local.min[1],
                         (corner & 4) ? local.max[2] : local.min[2]};
    for (int r = 0; r < 3; ++r) {
      const double v = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
      out.min[r] = min_ignoring_nan(out.min[r], v);
      out.max[r] = max_ignoring_nan(out.max[r], v);
    }
  }
  return out;
}

void PointCloud::set_transform(const CloudTransform& t) {
  if (t == transform) {
    // Setting the same placement again keeps the data, unless the colours held were measured under
    // another one.
    const bool stale =
        !deviation_colors.empty() && !(measured_transform && *measured_transform == t);
    if (!stale) return;
  }
  transform = t;
  // clear_deviation leaves the summary alone, so it is dropped here.
  summary.reset();
  clear_deviation();
}

// Turning p + origin equals turning p and adding the turned origin, so the origin is converted to
// metres, turned and added to the translation. An origin of (10, 0, 2) m at 90 degrees adds (0,
// 10, 2). The pivot needs no change.
void PointCloud::place_with_origin(CloudTransform t) {
  if (scan_origin) {
    const double f = cloud_unit_to_metres(t.unit);
    const double theta = t.rotate_z_deg * std::numbers::pi / 180.0;
    const double ox = (*scan_origin)[0] * f;
    const double oy = (*scan_origin)[1] * f;
    t.translate[0] += std::cos(theta) * ox - std::sin(theta) * oy;
    t.translate[1] += std::sin(theta) * ox + std::cos(theta) * oy;
    t.translate[2] += (*scan_origin)[2] * f;
  }
  set_transform(t);
  // Copied after set_transform, so the placement to return to includes the origin term.
  base_transform = transform;
  placed = true;
}

void PointCloud::set_scan_origin(const std::array<double, 3>& origin) {
  scan_origin = origin;
  CloudTransform t;
  t.translate = origin;
  t.unit = CloudUnit::M;
  set_transform(t);
  base_transform = transform;
}

void PointCloud::clear_deviation() {
  deviations.clear();
  nearest.clear();
  deviation_colors.clear();
  element_records.clear();
  surface_elements.reset();
  surface.reset();
  audit.reset();
  measured_transform.reset();
  hide_beyond_cutoff = false;
  deviation_computed = false;
  // Without deviation colours the Deviation mode has nothing to show, so it falls back to the
  // points' own colours.
  if (color_mode == CloudColorMode::Deviation) color_mode = CloudColorMode::Rgb;
  // Raised even if nothing was held, since the 3D view's upload is keyed by it.
  ++gpu_revision;
}

}  // namespace dorvek
