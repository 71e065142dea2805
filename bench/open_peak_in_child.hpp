#pragma once

// The peak heap of one model open measured in a process of its own, as a
// user opens a file: within one process, files of one release share their
// class table, schema and framing decision, so every file after the first
// of its release pays nothing for them and a count over the whole corpus in
// one process flatters all but the first.
//
// The child is this same program run with a benchmark filter naming the
// child's benchmark (`kChildBenchmark`) at the thread count and the way of
// reading asked (its two arguments); it reads
// the file named by `kChildFileVariable` and writes its figures as one line
// "<peak bytes> <file bytes> <elements>" to the descriptor named by
// `kChildOutputVariable`.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace bench_heap {

inline constexpr const char* kChildBenchmark = "BM_OpenPeakHeapInThisProcess";
inline constexpr const char* kChildFileVariable = "DORVEK_OPEN_PEAK_FILE";
inline constexpr const char* kChildOutputVariable = "DORVEK_OPEN_PEAK_FD";

struct ChildPeak {
  std::uint64_t peak_bytes = 0;
  std::uint64_t file_bytes = 0;
  std::uint64_t elements = 0;
  double per_file_byte() const {
    return file_bytes == 0 ? 0 : static_cast<double>(peak_bytes) / static_cast<double>(file_bytes);
  }
};

// Runs the child for `file` at `threads`, the file read whole first or on
// demand, and reads its line; a message when the child could not start,
// failed, or wrote no figures.
std::expected<ChildPeak, std::string> open_peak_in_child(const std::filesystem::path& file,
                                                         int threads, bool on_demand);

// In the child: the line for the parent, written to the descriptor it
// named; false when this process is not such a child.
bool write_child_peak(const ChildPeak& peak);

}  // namespace bench_heap
