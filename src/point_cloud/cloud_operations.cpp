/*
 * Answers three queries about clouds: the point nearest a plan target, a padded box round the
 * clouds over the model, and whether a name carries a cloud extension. The two geometric queries
 * carry points through the cloud's matrix with one helper and visit a large cloud at a stride, so
 * their answers depend on point order as well as position. A geometric query that finds nothing
 * usable returns nullopt.
 */
#include "src/point_cloud/cloud_operations.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dorvek {

namespace {

// Reads the matrix as column-major, with the translation in m[12] to m[14]. The bottom row is
// ignored, so the result is right only for an affine matrix.
std::array<double, 3> apply_matrix(const CloudMatrix& m, const CloudPoint& p) {
  std::array<double, 3> out{};
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p.x + m[4 + r] * p.y + m[8 + r] * p.z + m[12 + r];
  return out;
}

bool all_finite(const CloudBounds& b) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(b.min[i]) || !std::isfinite(b.max[i])) return false;
  return true;
}

}  // namespace

std::optional<std::array<double, 3>> snap_to_cloud_point(const PointCloud& cloud,
                                                         const std::array<double, 2>& target,
                                                         double z_min, double z_max,
                                                         double radius) {
  const std::size_t n = cloud.points.size();
  // Division rounds down, so 159,999 points still give a step of 1 and 160,000 give 2.
  const std::size_t step = std::max<std::size_t>(n / 80000, 1);
  const CloudMatrix m = cloud.transform.matrix();
  const double limit = radius * radius;
  std::optional<std::array<double, 3>> best;
  double best_d2 = 0.0;
  for (std::size_t i = 0; i < n; i += step) {
    const std::array<double, 3> w = apply_matrix(m, cloud.points[i]);
    // The negated range also rejects a NaN height, and the radius test below does the same for a
    // NaN distance.
    if (!(w[2] >= z_min && w[2] <= z_max)) continue;
    const double dx = w[0] - target[0];
    const double dy = w[1] - target[1];
    const double d2 = dx * dx + dy * dy;
    if (!(d2 <= limit)) continue;
    if (!best || d2 < best_d2) {
      best = w;
      best_d2 = d2;
    }
  }
  return best;
}

std::optional<CloudBounds> cloud_section_box(std::span<const PointCloud> clouds,
                                             const CloudBounds& model_box) {
  // NaN marks "no cloud seen yet", so the first visible cloud sets each limit outright.
  double lo_x = NAN, lo_y = NAN, hi_x = NAN, hi_y = NAN;
  std::vector<double> heights;
  const double gx0 = model_box.min[0] - 1.0, gx1 = model_box.max[0] + 1.0;
  const double gy0 = model_box.min[1] - 1.0, gy1 = model_box.max[1] + 1.0;
  for (const PointCloud& cloud : clouds) {
    if (!cloud.visible || cloud.points.empty()) continue;
    const CloudBounds b = cloud.world_bounds(cloud.transform);
    lo_x = std::isnan(lo_x) ? b.min[0] : std::min(lo_x, b.min[0]);
    lo_y = std::isnan(lo_y) ? b.min[1] : std::min(lo_y, b.min[1]);
    hi_x = std::isnan(hi_x) ? b.max[0] : std::max(hi_x, b.max[0]);
    hi_y = std::isnan(hi_y) ? b.max[1] : std::max(hi_y, b.max[1]);
    const std::size_t n = cloud.points.size();
    // Rounds up, so a cloud yields at most 8192 samples: 8193 points give a step of 2 and 4097
    // samples. Skipping empty clouds above keeps the step from being 0.
    const std::size_t step = (n + 8191) / 8192;
    const CloudMatrix m = cloud.transform.matrix();
    for (std::size_t i = 0; i < n; i += step) {
      const std::array<double, 3> w = apply_matrix(m, cloud.points[i]);
      if (!std::isfinite(w[0]) || !std::isfinite(w[1]) || !std::isfinite(w[2])) continue;
      if (w[0] < gx0 || w[0] > gx1 || w[1] < gy0 || w[1] > gy1) continue;
      heights.push_back(w[2]);
    }
  }
  if (heights.size() <= 15) return std::nullopt;
  std::sort(heights.begin(), heights.end());
  const std::size_t k = heights.size();
  // With 100 heights this picks indices 2 and 97; with fewer than 50 nothing is trimmed.
  const double low = heights[k / 50];
  const double high = heights[k - 1 - k / 50];

  CloudBounds box;
  const double x0 = std::max(lo_x, model_box.min[0]), x1 = std::min(hi_x, model_box.max[0]);
  const double y0 = std::max(lo_y, model_box.min[1]), y1 = std::min(hi_y, model_box.max[1]);
  if (!(x0 <= x1) || !(y0 <= y1)) return std::nullopt;
  const double mx = std::clamp((x1 - x0) * 0.045, 2.0, 20.0);
  const double my = std::clamp((y1 - y0) * 0.045, 2.0, 20.0);
  // A flat floor gets 2 ft each way to reach 4 ft in total; once the span is 1 ft or more, the
  // padding stays at 1.5.
  const double pad = std::max((4.0 - (high - low)) / 2.0, 1.5);
  box.min = {x0 - mx, y0 - my, low - pad};
  box.max = {x1 + mx, y1 + my, high + pad};
  if (!all_finite(box)) return std::nullopt;
  for (int i = 0; i < 3; ++i)
    if (!(box.min[i] < box.max[i])) return std::nullopt;
  return box;
}

bool is_point_cloud_file(std::string_view file_name) {
  // Keeps size() - 4 below from wrapping round. The listed extensions all have four characters
  // with the dot, and one of another length could not match.
  if (file_name.size() <= 3) return false;
  std::string lower(file_name.substr(file_name.size() - 4));
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::string_view ext :
       {".las", ".laz", ".rcs", ".bin", ".npy", ".ply", ".xyz", ".pts", ".txt"})
    if (lower == ext) return true;
  return false;
}

}  // namespace dorvek
