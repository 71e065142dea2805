// RCS scans and RCSCACHE caches from anyone who hands the editor a file: the
// chunk table, the voxel directory and the record counts are all outside
// input. Whatever they say, a load ends with a cloud of finite points within
// the budget or with an error text, never reads outside its chunks, and
// never reserves by a count the file declares but does not hold. The first
// input byte picks the signature, so that every input reaches one reader.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/point_cloud/import/load_point_cloud.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvek;
  if (size == 0) return 0;
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  if (bytes.size() < 8) bytes.resize(8);
  std::memcpy(bytes.data(), (data[0] & 1) ? "RCSCACHE" : "ADOCT\0\0\0", 8);
  const std::uint64_t budget = 100 + size % 13;
  CloudInput input = CloudInput::from_bytes(bytes);
  auto cloud = load_point_cloud(input, "scan.rcs", budget);
  if (!cloud) {
    if (cloud.error().empty()) std::abort();
    return 0;
  }
  if (cloud->points.empty() || cloud->points.size() > budget) std::abort();
  for (const CloudPoint& p : cloud->points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
  return 0;
}
