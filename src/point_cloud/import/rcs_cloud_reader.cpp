// RCS scans read through the scan library into a sampled cloud: only scans
// whose stored transform is a pure origin offset, at most `budget` points,
// every occupied voxel represented when the budget allows.

#include <new>

#include "src/i18n/tr.hpp"
#include "src/point_cloud/import/cloud_readers.hpp"
#include "src/point_cloud/import/cloud_sampling.hpp"
#include "src/point_cloud/import/rcs_run_plans.hpp"
#include "src/point_cloud/rcs/rcs_reader.hpp"

namespace dorvek {

namespace {

// The load's input as the library's source. An early end is the library's
// own English end-of-file text.
class InputSource final : public rcs::RcsSource {
 public:
  explicit InputSource(CloudInput& input) : input_(input) {}
  // read_some may deliver fewer bytes than asked, so the loop runs until nothing is left to fill.
  // A read of zero bytes has to end it as an error, or it would never finish.
  std::expected<void, std::string> read_exact(std::uint8_t* out, std::size_t size) override {
    while (size > 0) {
      auto got = input_.read_some(out, size);
      if (!got) return std::unexpected(got.error());
      if (*got == 0) return std::unexpected(std::string("failed to fill whole buffer"));
      out += *got;
      size -= *got;
    }
    return {};
  }
  std::expected<void, std::string> seek(std::uint64_t offset) override {
    return input_.seek(offset);
  }
  std::uint64_t length() const override { return input_.length(); }

 private:
  CloudInput& input_;
};

std::string rcs_error_text(const rcs::RcsError& e) { return tr_format("Ошибка RCS: {0}", e.text); }

}  // namespace

std::expected<PointCloud, std::string> read_rcs_scan(CloudInput& input, std::string name,
                                                     std::uint64_t budget) {
  InputSource source(input);
  auto reader = rcs::open_rcs(source);
  if (!reader) return std::unexpected(rcs_error_text(reader.error()));
  const rcs::RcsHeader& h = reader->header;
  // Compared exactly, so even a scale of 1.0000001 is refused. Only the origin is passed on to the
  // cloud, and any other transform would be lost.
  for (int a = 0; a < 3; ++a)
    if (h.rotation[a] != 0.0 || h.scale[a] != 1.0)
      return std::unexpected(
          std::string(tr("В этом RCS задано вращение или масштаб скана. Импорт поддерживает "
                         "смещение начала координат.")));
  const std::uint64_t total = reader->points();
  std::uint64_t occupied = 0;
  for (const rcs::RcsVoxel& v : reader->voxels) occupied += v.point_count > 0;
  const std::uint64_t wanted = std::min(budget, total);
  std::vector<CloudPoint> points;
  const std::string no_memory(tr("Недостаточно памяти для выборки RCS."));
  // Dividing the limit instead of multiplying `wanted` keeps a huge point count from overflowing.
  if (wanted > cloud_reservation_limit() / sizeof(CloudPoint)) return std::unexpected(no_memory);
  try {
    points.reserve(static_cast<std::size_t>(wanted));
  } catch (const std::bad_alloc&) {
    return std::unexpected(no_memory);
  } catch (const std::length_error&) {
    return std::unexpected(no_memory);
  }
  // Both plans are declared out here because the range lambdas hold them by reference until
  // read_point_ranges is done.
  rcs::RcsRangeSource ranges;
  std::optional<SpreadRuns> scan_runs;
  std::optional<VoxelRunPlan> voxel_runs;
  // The per-voxel plan gives every occupied voxel at least one point, so it needs occupied <=
  // wanted < total. 300 wanted points cannot cover 500 occupied voxels, and a budget of the whole
  // total needs no quotas.
  if (budget >= total || wanted < occupied) {
    scan_runs.emplace(total, budget);
    ranges = [&]() -> std::optional<PointRange> {
      // SpreadRuns gets no stride here and so uses 1, which lets a [start, end) pair describe the
      // run in full.
      if (auto run = scan_runs->next()) return PointRange{run->first, run->end()};
      return std::nullopt;
    };
  } else {
    voxel_runs.emplace(reader->voxels, total, wanted);
    ranges = [&] { return voxel_runs->next(); };
  }
  auto read = rcs::read_point_ranges(
      *reader, ranges, [&](const rcs::RcsPoint& p) -> std::expected<void, rcs::RcsError> {
        CloudPoint c;
        c.x = cloud_f32(p.x);
        c.y = cloud_f32(p.y);
        c.z = cloud_f32(p.z);
        c.r = p.colour[0];
        c.g = p.colour[1];
        c.b = p.colour[2];
        c.a = 255;
        // Points that are not finite as 32-bit floats are dropped, so the cloud can hold fewer
        // than `wanted`.
        if (cloud_point_finite(c)) points.push_back(c);
        return {};
      });
  if (!read) return std::unexpected(rcs_error_text(read.error()));
  // The file's own point count is passed, not the sample's: 501 source points stay 501 when 300
  // are loaded.
  auto cloud = finish_loaded_cloud(std::move(name), "RCS", h.point_count, std::move(points));
  if (!cloud) return cloud;
  cloud->set_scan_origin(h.origin);
  return cloud;
}

}  // namespace dorvek
