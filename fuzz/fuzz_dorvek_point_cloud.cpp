// Cloud files come from scanners and from anyone who hands the editor a
// file: whatever the bytes, a load must end with a cloud of finite points
// within the budget or with an error text, never read out of bounds, and
// never allocate by a count the file declares but does not hold.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "src/point_cloud/cloud_object_json.hpp"
#include "src/point_cloud/import/load_point_cloud.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvek;
  if (size == 0) return 0;
  // The first byte picks the name, so that extension-led refusals and the
  // text fallback are both reached.
  static constexpr std::string_view kNames[] = {"a.ply", "a.xyz", "a.las", "a.pts", "a", "a.npy", "a.laz"};
  const std::string_view name = kNames[data[0] % std::size(kNames)];
  const std::uint64_t budget = 100 + data[0] % 7;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  CloudInput input = CloudInput::from_bytes(bytes);
  auto cloud = load_point_cloud(input, name, budget);
  if (!cloud) {
    if (cloud.error().empty()) std::abort();
  } else {
    if (cloud->points.empty() || cloud->points.size() > budget) std::abort();
    for (const CloudPoint& p : cloud->points)
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
    (void)cloud->world_bounds(cloud->transform);
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto placement = parse_cloud_object_json(text)) (void)placement->transform.matrix();
  return 0;
}
