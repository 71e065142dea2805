#include "src/point_cloud/import/rcs_run_plans.hpp"

#include <algorithm>

namespace dorvek {

namespace {

std::uint64_t mul_div(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(a) * b / c);
}

}  // namespace

VoxelRunPlan::VoxelRunPlan(const std::vector<rcs::RcsVoxel>& voxels, std::uint64_t total,
                           std::uint64_t wanted)
    : voxels_(voxels), total_(total), wanted_(wanted) {
  std::uint64_t occupied = 0;
  for (const rcs::RcsVoxel& v : voxels) occupied += v.point_count > 0;
  g_ = wanted - occupied;
  c_ = total - occupied;
}

void VoxelRunPlan::start_voxel(std::uint64_t h) {
  const std::uint64_t q = mul_div(g_, shared_ + h - 1, c_) - mul_div(g_, shared_, c_) + 1;
  shared_ += h - 1;
  const std::uint64_t run_budget = (q * 1024 + wanted_ - 1) / wanted_;
  const std::uint64_t j = std::max<std::uint64_t>(1, std::min(run_budget, q));
  std::uint64_t offset = 0;
  // A single run sits at the start of the scan's first occupied voxel, at
  // the end of the one with the scan's last point, in the middle elsewhere.
  if (q < h && std::min(q, run_budget) < 2 && first_ != 0)
    offset = first_ + h == total_ ? h - q : (h - q) / 2;
  runs_.emplace(h, q, 1, j);
  runs_at_ = first_ + offset;
}

std::optional<PointRange> VoxelRunPlan::next() {
  for (;;) {
    if (runs_) {
      if (const std::optional<SpreadRun> run = runs_->next())
        return PointRange{runs_at_ + run->first, runs_at_ + run->end()};
      runs_.reset();
    }
    if (next_voxel_ >= voxels_.size()) return std::nullopt;
    const std::uint64_t h = voxels_[next_voxel_++].point_count;
    if (h == 0) continue;
    start_voxel(h);
    first_ += h;
  }
}

}  // namespace dorvek
