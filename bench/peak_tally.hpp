#pragma once

// The corpus-wide count of the open's peak heap per file byte: the files
// counted, those over the limit of 4, and the worst of them, set as a
// benchmark's counters and label.

#include <cstddef>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

namespace bench_heap {

inline constexpr double kPeakPerFileByteLimit = 4;

class PeakTally {
 public:
  void add(std::string_view file, double per_file_byte) {
    ++files_;
    if (per_file_byte > kPeakPerFileByteLimit) ++over_;
    if (per_file_byte > worst_) worst_ = per_file_byte, worst_file_ = file;
  }
  void report(benchmark::State& state) const {
    state.counters["files"] = static_cast<double>(files_);
    state.counters["files_over_limit"] = static_cast<double>(over_);
    state.counters["worst_peak_per_file_byte"] = worst_;
    state.counters["peak_per_file_byte_limit"] = kPeakPerFileByteLimit;
    state.SetLabel(worst_file_);
  }

 private:
  std::size_t files_ = 0, over_ = 0;
  double worst_ = 0;
  std::string worst_file_;
};

}  // namespace bench_heap
