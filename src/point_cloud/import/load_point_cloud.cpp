#include "src/point_cloud/import/load_point_cloud.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "src/i18n/tr.hpp"
#include "src/point_cloud/cloud_object_json.hpp"
#include "src/point_cloud/import/cloud_readers.hpp"

namespace dorvek {

namespace {

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

std::expected<PointCloud, std::string> load_point_cloud(CloudInput& input,
                                                        std::string_view file_name,
                                                        std::uint64_t budget) {
  std::uint8_t sig[8] = {};
  const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(input.length(), 8));
  if (auto r = input.read_exact(sig, head); !r) return std::unexpected(r.error());
  if (auto s = input.seek(0); !s) return std::unexpected(s.error());
  const std::size_t dot = file_name.rfind('.');
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : file_name.substr(dot + 1);
  std::string name(dot == std::string_view::npos ? file_name : file_name.substr(0, dot));
  const std::string upper = upper_ascii(ext);
  budget = std::max(budget, kMinCloudBudget);
  auto starts = [&](std::string_view s) { return std::memcmp(sig, s.data(), s.size()) == 0; };

  if (sig[0] == 'A' && starts("ADOCT") && sig[5] == 0 && sig[6] == 0 && sig[7] == 0)
    return read_rcs_scan(input, std::move(name), budget);
  if (starts("RCSCACHE"))
    return read_rcscache_cloud(input, input.length(), std::move(name), budget);
  if (starts("LASF")) return read_las_cloud(input, input.length(), std::move(name), budget);
  if (starts("\x93NUMPY")) return read_npy_cloud(input, input.length(), std::move(name), budget);
  if (starts("ply\n") || starts("ply\r\n"))
    return read_ply_cloud(input, input.length(), std::move(name), budget);
  for (std::string_view binary : {"LAS", "LAZ", "NPY", "BIN", "PLY", "RCS"})
    if (upper == binary) return std::unexpected(tr_format("Некорректный заголовок {0}.", upper));
  return read_xyz_cloud(input, std::move(name), budget);
}

std::expected<LoadedCloud, std::string> load_point_cloud_file(const std::filesystem::path& path,
                                                              std::uint64_t budget) {
  auto input = CloudInput::open_file(path);
  if (!input) return std::unexpected(input.error());
  std::string file_name = path.filename().string();
  if (file_name.empty()) file_name = "cloud";
  auto cloud = load_point_cloud(*input, file_name, budget);
  if (!cloud) return std::unexpected(cloud.error());
  LoadedCloud out{std::move(*cloud), std::nullopt};
  if (std::optional<CloudObjectPlacement> placement = find_cloud_placement(path)) {
    out.cloud.place_with_origin(placement->transform);
    out.placement_note = cloud_placement_note(*placement);
  }
  return out;
}

struct CloudLoadJob::Slot {
  std::mutex mutex;
  std::optional<Result> result;
};

std::optional<CloudLoadJob::Result> CloudLoadJob::poll() {
  std::lock_guard lock(slot_->mutex);
  std::optional<Result> out = std::move(slot_->result);
  slot_->result.reset();
  return out;
}

std::unique_ptr<CloudLoadJob> load_point_cloud_job(std::filesystem::path path, std::uint64_t budget,
                                                   std::function<void()> done) {
  auto job = std::make_unique<CloudLoadJob>();
  job->slot_ = std::make_shared<CloudLoadJob::Slot>();
  auto work = [slot = job->slot_, path = std::move(path), budget, done = std::move(done)] {
    CloudLoadJob::Result result = load_point_cloud_file(path, budget);
    {
      std::lock_guard lock(slot->mutex);
      slot->result = std::move(result);
    }
    if (done) done();
  };
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error& e) {
    std::lock_guard lock(job->slot_->mutex);
    job->slot_->result = std::unexpected(cloud_read_error(e.what()));
  }
  return job;
}

}  // namespace dorvek
