/*
 * Spreads the wanted points over runs. The constructor fixes run lengths, stride and the total
 * gap; next() computes run i from these and its counter alone.
 */
#include "src/point_cloud/import/spread_runs.hpp"

#include <algorithm>

namespace dorvek {

SpreadRuns::SpreadRuns(std::uint64_t total, std::uint64_t budget, std::uint64_t max_stride,
                       std::uint64_t max_parts)
    : wanted_(std::min(budget, total)) {
  parts_ = budget < total
               ? std::clamp<std::uint64_t>(wanted_, 1, std::max<std::uint64_t>(max_parts, 1))
               : 1;
  base_ = wanted_ / parts_;
  remainder_ = wanted_ % parts_;
  if (wanted_ > 0)
    stride_ = std::clamp<std::uint64_t>(total / wanted_, 1, std::max<std::uint64_t>(max_stride, 1));
  // The points the runs' strides step over are not part of the gaps.
  gap_ = wanted_ == 0 ? total : total - 1 - stride_ * (wanted_ - 1);
}

std::optional<SpreadRun> SpreadRuns::next() {
  if (next_ >= parts_) return std::nullopt;
  const std::uint64_t i = next_++;
  // The product can exceed 64 bits, hence the 128-bit step. For 4 of 10 points the gap is 6, and
  // run 2 starts at 6 * 2 / 3 + 2 = 6.
  const std::uint64_t share =
      parts_ == 1
          ? 0
          : static_cast<std::uint64_t>(static_cast<unsigned __int128>(gap_) * i / (parts_ - 1));
  SpreadRun run;
  run.stride = stride_;
  run.count = base_ + (i < remainder_ ? 1 : 0);
  run.first = share + (base_ * i + std::min(i, remainder_)) * stride_;
  if (wanted_ == 0) run.first = 0;
  return run;
}

}  // namespace dorvek
