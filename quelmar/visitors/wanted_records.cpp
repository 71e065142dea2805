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

// The records of the batch that are wanted, their roots naming their ids,
// handed to `take` as `decode` decodes them; each id then leaves the set.
template <typename Decode, typename Take>
bool visit_wanted(WantedRecordVisit& v, std::span<const std::uint8_t> batch, Decode decode,
                  Take take) {
  if (v.wanted.empty()) return true;
  for (const RecordSpan& span : batch_records(batch, v.id_width)) {
    const std::int64_t id = span_id(span);
    if (!v.wanted.contains(id)) continue;
    if (v.copies && v.copies->older_copy(span.id, kElementFrameKind, v.stream)) continue;
    DecodedRecord record = decode(v.classes, batch, span);
    // A copy whose root names another element is not this element's record.
    if (!identified_root(record, id)) continue;
    take(id, std::move(record));
    v.wanted.erase(id);
  }
  return v.wanted.empty();
}

// One search over the partitions with `visit` on every batch.
template <typename Visit>
RvtResult<void> search_wanted(const RvtFile& file, const ClassTable& classes,
                              std::set<std::int64_t>& wanted, WalkPolicy policy, Visit visit) {
  if (wanted.empty()) return {};
  // Without the copies' verdict every record counts, as in a file that
  // stores each element once.
  std::shared_ptr<const LiveCopies> copies;
  if (auto found = current_copies(file)) copies = std::move(*found);
  const auto instance = [&](const RvtFile& f, std::string_view stream, unsigned id_width) {
    WantedRecordVisit v{id_width, classes, wanted, copies.get(), stream};
    return scan_partitions_with<bool>(f, stream, id_width, [&](RunBytes run) {
      return visit(v, run) ? ScanOutcome<bool>::found(true) : ScanOutcome<bool>::not_found();
    });
  };
  return walk_partition_streams(file, element_id_width(classes), instance, policy,
                                [&] { return wanted.empty(); });
}

}  // namespace

bool visit_wanted_records(WantedRecordVisit& visit, std::span<const std::uint8_t> batch,
                          std::map<std::int64_t, DecodedRecord>& out) {
  return visit_wanted(visit, batch, decode_span, [&](std::int64_t id, DecodedRecord record) {
    out.insert_or_assign(id, std::move(record));
  });
}

bool visit_wanted_objects(WantedRecordVisit& visit, std::span<const std::uint8_t> batch,
                          std::map<std::int64_t, Object>& out) {
  return visit_wanted(visit, batch, decode_span_root, [&](std::int64_t id, DecodedRecord record) {
    out.insert_or_assign(id, std::move(record.objects.front().object));
  });
}

RvtResult<std::map<std::int64_t, DecodedRecord>> collect_wanted_records(
    const RvtFile& file, const ClassTable& classes, std::set<std::int64_t> wanted) {
  std::map<std::int64_t, DecodedRecord> records;
  auto walked = search_wanted(
      file, classes, wanted, WalkPolicy::StopWhenFound,
      [&](WantedRecordVisit& v, RunBytes run) { return visit_wanted_records(v, run, records); });
  if (!walked) return fail(walked.error());
  return records;
}

std::map<std::int64_t, Object> collect_wanted_objects(const RvtFile& file,
                                                      const ClassTable& classes,
                                                      std::set<std::int64_t> wanted) {
  std::map<std::int64_t, Object> objects;
  // Errors are dropped under this policy: the walk always completes.
  (void)search_wanted(
      file, classes, wanted, WalkPolicy::UntilFound,
      [&](WantedRecordVisit& v, RunBytes run) { return visit_wanted_objects(v, run, objects); });
  return objects;
}

}  // namespace quelmar
