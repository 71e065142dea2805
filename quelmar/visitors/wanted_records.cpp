#include "quelmar/visitors/wanted_records.hpp"

#include <memory>
#include <utility>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/partition_walk.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {
namespace {

// One search over the partitions: `take` gets each wanted id's record once
// its root names the id, and the id leaves the wanted set.
template <typename Take>
RvtResult<void> search_wanted(const RvtFile& file, const ClassTable& classes,
                              std::set<std::int64_t>& wanted, WalkPolicy policy, Take take) {
  if (wanted.empty()) return {};
  const unsigned width = element_id_width(classes);
  // Without the copies' verdict every record counts, as in a file that
  // stores each element once.
  std::shared_ptr<const LiveCopies> copies;
  if (auto found = live_copies(file)) copies = std::move(*found);
  const auto instance = [&](const RvtFile& f, std::string_view stream, unsigned id_width) {
    return scan_partitions_with<bool>(f, stream, id_width, [&](RunBytes run) {
      for (const RecordSpan& span : batch_records(run, id_width)) {
        const std::int64_t id = span_id(span);
        if (!wanted.contains(id)) continue;
        if (copies && copies->older_copy(span.id, kElementFrameKind, stream)) continue;
        DecodedRecord record = decode_span(classes, run, span);
        if (!identified_root(record, id)) continue;
        take(id, std::move(record));
        wanted.erase(id);
      }
      return wanted.empty() ? ScanOutcome<bool>::found(true) : ScanOutcome<bool>::not_found();
    });
  };
  return walk_partition_streams(file, width, instance, policy, [&] { return wanted.empty(); });
}

}  // namespace

RvtResult<std::map<std::int64_t, DecodedRecord>> collect_wanted_records(
    const RvtFile& file, const ClassTable& classes, std::set<std::int64_t> wanted) {
  std::map<std::int64_t, DecodedRecord> records;
  auto walked = search_wanted(
      file, classes, wanted, WalkPolicy::StopWhenFound,
      [&](std::int64_t id, DecodedRecord record) { records.emplace(id, std::move(record)); });
  if (!walked) return fail(walked.error());
  return records;
}

std::map<std::int64_t, Object> collect_wanted_objects(const RvtFile& file,
                                                      const ClassTable& classes,
                                                      std::set<std::int64_t> wanted) {
  std::map<std::int64_t, Object> objects;
  // Errors are dropped under this policy: the walk always completes.
  (void)search_wanted(file, classes, wanted, WalkPolicy::UntilFound,
                      [&](std::int64_t id, DecodedRecord record) {
                        objects.emplace(id, std::move(record.objects[0].object));
                      });
  return objects;
}

}  // namespace quelmar
