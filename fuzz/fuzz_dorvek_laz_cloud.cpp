// LAZ files from anyone who hands the editor a file: the LASzip record, the
// chunk table and the compressed bytes are all outside input. Whatever they
// say, a load ends with a cloud of finite points within the budget or with
// an error text, never reads outside a chunk, and never allocates by a count
// the file declares but does not hold. The signature and the compression
// bit are always set so that every input reaches the LAZ reader.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/point_cloud/import/load_point_cloud.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvek;
  std::vector<std::uint8_t> bytes(data, data + size);
  if (bytes.size() < 105) bytes.resize(105);
  std::memcpy(bytes.data(), "LASF", 4);
  bytes[104] |= 0x80;
  const std::uint64_t budget = 100 + size % 13;
  CloudInput input = CloudInput::from_bytes(bytes);
  auto cloud = load_point_cloud(input, "scan.laz", budget);
  if (!cloud) {
    if (cloud.error().empty()) std::abort();
    return 0;
  }
  if (cloud->points.empty() || cloud->points.size() > budget) std::abort();
  if (cloud->source_points < cloud->points.size()) std::abort();
  for (const CloudPoint& p : cloud->points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
  return 0;
}
