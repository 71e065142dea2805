/*
 * Turns a point-cloud input into a PointCloud by matching its first eight bytes against known
 * signatures and handing the input to the matching reader. An input that matches none is read as
 * XYZ text, unless its extension names a binary format. The path variant opens the file, goes
 * through the same recognition and then applies a placement found for that path. Errors travel up
 * as text in std::expected.
 */
#include "src/point_cloud/import/load_point_cloud.hpp"

#include <algorithm>
#include <cstring>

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
  // A file shorter than eight bytes leaves the rest of sig zero, so an empty one matches no
  // signature and is judged by its extension alone.
  const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(input.length(), 8));
  if (auto r = input.read_exact(sig, head); !r) return std::unexpected(r.error());
  // The NPY and PLY readers start at the current position and expect the signature there, so the
  // bytes read for recognition have to be given back first.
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
  // Reached only when no signature matched: text inside scan.las is refused here, while scan.txt
  // or a name without a dot goes on to the XYZ reader.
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

}  // namespace dorvek
