/*
 * Runs a scan over a file's partition streams one after another in listing order, either letting a
 * policy weigh each stream's outcome or handing every run to a visit until something fails.
 */
#include "quelmar/partitions/partition_walk.hpp"

#include <string>
#include <vector>

#include "quelmar/container/reader.hpp"

namespace quelmar {

RvtResult<void> walk_partition_streams(const RvtFile& file, unsigned id_width,
                                       const PartitionScanInstance& instance, WalkPolicy policy,
                                       const std::function<bool()>& nothing_wanted) {
  for (const std::string& name : file.list_streams()) {
    // The prefix is 11 bytes long, so a stream named just "Partitions/" passes here, while
    // partition_stream_names leaves it out.
    if (name.size() < 11 || !name.starts_with("Partitions/")) continue;
    if (policy == WalkPolicy::UntilFound && nothing_wanted && nothing_wanted()) return {};
    ScanOutcome<bool> outcome = instance(file, name, id_width);
    if (outcome.is_error()) {
      if (policy == WalkPolicy::StopOnError || policy == WalkPolicy::StopWhenFound)
        return fail(outcome.error());
      // Reached under SkipErrors and UntilFound: the failed stream adds nothing to the result,
      // which stays a success.
      continue;
    }
    if (policy == WalkPolicy::StopWhenFound && outcome.is_found()) return {};
  }
  return {};
}

RvtResult<void> walk_partition_runs(const RvtFile& file, const PartitionRunWalk& walk,
                                    const PartitionRunVisit& visit) {
  // Holds the names for the whole walk, since each visit gets a view into them.
  const std::vector<std::string> streams = partition_stream_names(file);
  for (const std::string& stream : streams) {
    const RunVisitor visitor = [&](const RunView& run) -> RvtResult<VisitStep> {
      if (auto visited = visit(stream, run); !visited) return fail(std::move(visited.error()));
      return VisitStep::Continue;
    };
    auto scanned = scan_partition_runs(file, stream, walk.id_width, walk.wanted_classes,
                                       walk.capture, walk.scan, visitor);
    if (!scanned) return fail(std::move(scanned.error()));
  }
  return {};
}

}  // namespace quelmar
