#pragma once

// Which points of an RCS scan a budgeted load reads. With fewer wanted
// points than occupied voxels, or with every point wanted, the scan is read
// as whole-scan spread runs (SpreadRuns). Otherwise every occupied voxel
// gets a quota (at least one point, the rest shared in proportion to its
// further points) and its quota is read as spread runs inside the voxel,
// about 1024 runs in all.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "src/point_cloud/import/spread_runs.hpp"
#include "src/point_cloud/rcs/rcs_reader.hpp"

namespace dorvek {

using PointRange = std::array<std::uint64_t, 2>;  // [start, end) of point numbers

class VoxelRunPlan {
 public:
  // `wanted` points of the `total` in `voxels`, with V <= wanted < total
  // for V the occupied voxels.
  VoxelRunPlan(const std::vector<rcs::RcsVoxel>& voxels, std::uint64_t total, std::uint64_t wanted);
  std::optional<PointRange> next();

 private:
  void start_voxel(std::uint64_t h);
  const std::vector<rcs::RcsVoxel>& voxels_;
  std::uint64_t total_, wanted_, g_, c_;
  std::size_t next_voxel_ = 0;
  std::uint64_t first_ = 0;   // number of the next voxel's first point
  std::uint64_t shared_ = 0;  // A: (point count - 1) over the occupied voxels so far
  std::optional<SpreadRuns> runs_;
  std::uint64_t runs_at_ = 0;  // where the current voxel's runs count from
};

}  // namespace dorvek
