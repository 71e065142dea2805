#include "quelmar/partitions/partition_walk.hpp"

#include <string>

#include "quelmar/container/reader.hpp"

namespace quelmar {

RvtResult<void> walk_partition_streams(const RvtFile& file, unsigned id_width,
                                       const PartitionScanInstance& instance, WalkPolicy policy,
                                       const std::function<bool()>& nothing_wanted) {
  for (const std::string& name : file.list_streams()) {
    if (name.size() < 11 || !name.starts_with("Partitions/")) continue;
    if (policy == WalkPolicy::UntilFound && nothing_wanted && nothing_wanted()) return {};
    ScanOutcome<bool> outcome = instance(file, name, id_width);
    if (outcome.is_error()) {
      if (policy == WalkPolicy::StopOnError || policy == WalkPolicy::StopWhenFound)
        return fail(outcome.error());
      continue;
    }
    if (policy == WalkPolicy::StopWhenFound && outcome.is_found()) return {};
  }
  return {};
}

}  // namespace quelmar
