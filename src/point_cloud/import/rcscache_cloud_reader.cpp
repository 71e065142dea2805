// RCSCACHE: a flat cache of a cloud, a 32-byte header ("RCSCACHE", the u64
// record count, 16 bytes not read) and 44-byte records: x, y, z as f64 at
// 0, 8, 16, red, green, blue at 36 to 38 and an f32 intensity at 40.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/point_cloud/import/cloud_readers.hpp"
#include "src/point_cloud/import/cloud_sampling.hpp"

namespace dorvek {

namespace {

constexpr std::uint64_t kHeader = 32;
constexpr std::uint64_t kRecord = 44;

template <typename T>
T load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

CloudPoint decode_rcscache_record(std::span<const std::uint8_t> record) {
  const std::uint8_t* r = record.data();
  CloudPoint p;
  p.x = cloud_f32(load<double>(r));
  p.y = cloud_f32(load<double>(r + 8));
  p.z = cloud_f32(load<double>(r + 16));
  p.r = r[36];
  p.g = r[37];
  p.b = r[38];
  if (p.r == 0 && p.g == 0 && p.b == 0) {
    // Uncoloured points show their intensity as grey, never black or white.
    const float intensity = load<float>(r + 40);
    const auto grey = std::isnan(intensity)
                          ? std::uint8_t{0}
                          : static_cast<std::uint8_t>(std::clamp(intensity / 16.0f, 40.0f, 235.0f));
    p.r = p.g = p.b = grey;
  }
  p.a = 255;
  return p;
}

std::expected<PointCloud, std::string> read_rcscache_cloud(CloudInput& input, std::uint64_t length,
                                                           std::string name, std::uint64_t budget) {
  if (length < kHeader) return std::unexpected(cloud_read_error("failed to fill whole buffer"));
  std::uint8_t head[kHeader];
  if (auto r = input.read_exact(head, kHeader); !r) return std::unexpected(r.error());
  const std::uint64_t count = load<std::uint64_t>(head + 8);
  if (auto fits = check_points_fit(kHeader, kRecord, count, length, "RCSCACHE"); !fits)
    return std::unexpected(fits.error());
  auto points =
      read_sampled_records(input, kHeader, kRecord, count, budget, decode_rcscache_record);
  if (!points) return std::unexpected(points.error());
  return finish_loaded_cloud(std::move(name), "RCSCACHE", count, std::move(*points));
}

}  // namespace dorvek
