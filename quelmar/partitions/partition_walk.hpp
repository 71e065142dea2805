#pragma once

// One scan instance run over every partition stream of a file, in listing
// order, under one of four policies for what a stream's outcome means: the
// editor's record collectors (sheet tags, room areas, materials, line
// styles, ...) differ only in their visitor and in this policy.

#include <functional>
#include <string_view>

#include "quelmar/base/error.hpp"
#include "quelmar/partitions/scan_outcome.hpp"

namespace quelmar {

class RvtFile;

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

}  // namespace quelmar
