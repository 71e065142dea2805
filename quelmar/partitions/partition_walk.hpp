#pragma once

// One scan instance run over every partition stream of a file, in listing
// order, under one of four policies for what a stream's outcome means: the
// editor's record collectors (sheet tags, room areas, materials, line
// styles, ...) differ only in their visitor and in this policy. And the
// walk of every run of every partition stream to the end, which the readers
// that gather from every record share.

#include <functional>
#include <span>
#include <string_view>
#include <type_traits>

#include "quelmar/base/error.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/scan_outcome.hpp"

namespace quelmar {

class RvtFile;
class RecordCapture;

enum class WalkPolicy : std::uint8_t {
  StopOnError,    // an error ends the walk and is its result
  SkipErrors,     // an error is dropped; the next stream is scanned
  StopWhenFound,  // found ends the walk as completed; an error ends it
  UntilFound,     // before each stream: done once nothing is wanted; errors dropped
};

// The instance: one stream scanned, its outcome ("found" carries no value).
using PartitionScanInstance =
    std::function<ScanOutcome<bool>(const RvtFile&, std::string_view stream, unsigned id_width)>;

// Streams whose name is at least 11 bytes and begins with "Partitions/"
// exactly. `nothing_wanted` is asked under UntilFound only.
RvtResult<void> walk_partition_streams(const RvtFile& file, unsigned id_width,
                                       const PartitionScanInstance& instance, WalkPolicy policy,
                                       const std::function<bool()>& nothing_wanted = {});

// How for_each_partition_run scans each stream: the file's id width, the
// scan's frame kind and what an unreadable frame does, and the classes that
// let it answer from a record capture that holds them all.
struct PartitionRunWalk {
  unsigned id_width = 4;
  ScanOptions scan;
  std::span<const std::string_view> wanted_classes;
  const RecordCapture* capture = nullptr;
};

// A visit of one run; `stream` names the partition it comes from and stays
// valid for the whole walk. An error ends the walk and is its result.
using PartitionRunVisit = std::function<RvtResult<void>(std::string_view stream, const RunView&)>;

// Every run of every partition stream (partition_stream_names, in listing
// order) handed to `visit`, to the end: the walk of the readers that gather
// from every record. The first error of a stream's scan or of a visit ends
// the walk and is its result; a frame left out under UnreadableFrame::Skip
// is not reported.
RvtResult<void> walk_partition_runs(const RvtFile& file, const PartitionRunWalk& walk,
                                    const PartitionRunVisit& visit);

// The same for a visit that returns nothing (it cannot fail) or an
// RvtResult<void>.
template <class Visit>
RvtResult<void> for_each_partition_run(const RvtFile& file, const PartitionRunWalk& walk,
                                       Visit&& visit) {
  using Result = std::invoke_result_t<Visit&, std::string_view, const RunView&>;
  if constexpr (std::is_void_v<Result>) {
    return walk_partition_runs(file, walk, [&visit](std::string_view stream, const RunView& run) {
      visit(stream, run);
      return RvtResult<void>{};
    });
  } else {
    return walk_partition_runs(file, walk, std::forward<Visit>(visit));
  }
}

}  // namespace quelmar
