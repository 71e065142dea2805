#pragma once

// Evenly spread runs of point indices: a reduced read of a cloud of `total`
// points takes `wanted` = min(budget, total) of them as at most 1024 runs of
// near-equal length, spread so that the first run starts at point 0 and the
// last one ends on the last point. Within a run the points are `stride`
// apart (1 for the fixed-record readers, up to 4 for compressed data, where
// a longer stride covers more of a chunk for the same decoding work). Every
// reader that samples by position uses this one plan.

#include <cstdint>
#include <optional>

namespace dorvek {

// Points first, first + stride, ..., `count` of them.
struct SpreadRun {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
  std::uint64_t stride = 1;
  // One past the run's last point; `first` for an empty run.
  std::uint64_t end() const { return count ? first + (count - 1) * stride + 1 : first; }
};

class SpreadRuns {
 public:
  // With a budget not below the total, one run over every point. The stride
  // is min(total / wanted, max_stride), never below 1; a reader that shares
  // its runs out among parts of a cloud asks for fewer than 1024 runs.
  SpreadRuns(std::uint64_t total, std::uint64_t budget, std::uint64_t max_stride = 1,
             std::uint64_t max_parts = 1024);

  // The runs in ascending order, none after the last.
  std::optional<SpreadRun> next();

  std::uint64_t wanted() const { return wanted_; }
  std::uint64_t parts() const { return parts_; }
  std::uint64_t stride() const { return stride_; }

 private:
  std::uint64_t next_ = 0;
  std::uint64_t parts_ = 1;
  std::uint64_t wanted_ = 0;
  std::uint64_t base_ = 0;
  std::uint64_t remainder_ = 0;
  std::uint64_t stride_ = 1;
  std::uint64_t gap_ = 0;  // points left out between the runs, in all
};

}  // namespace dorvek
