#include "quelmar/native_floors/active_records.hpp"

#include <fmt/format.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

std::string kind_text(std::uint32_t kind) { return fmt::format("0x{:x}", kind); }

}  // namespace

RvtError element_error(std::int64_t id, std::string_view message) {
  return RvtError::malformed(fmt::format("element {}: {}", id, message));
}

NativeRecordLookup::NativeRecordLookup(const RvtFile& file, const ClassTable& classes)
    : file_(file), classes_(classes) {
  for (std::string& name : partition_stream_names(file))
    if (name.size() >= 11) partitions_.push_back(std::move(name));
}

NativeRecordLookup::NativeRecordLookup(const RvtFile& file, const ClassTable& classes,
                                       const NativeRecordLookup& before, std::string rewritten)
    : NativeRecordLookup(file, classes) {
  if (partitions_ == before.partitions_) {
    before_ = &before;
    rewritten_ = std::move(rewritten);
  }
}

const std::optional<AppendedPartitionDelta>& NativeRecordLookup::globals() const {
  if (!globals_) globals_.emplace(appended_partition_delta(file_, classes_, partitions_));
  return *globals_;
}

bool NativeRecordLookup::kept_kind(std::uint32_t frame_kind) {
  return frame_kind == kPlainFrameKind || frame_kind == kElementFrameKind;
}

RvtResult<void> NativeRecordLookup::scan_partition(const std::string& partition,
                                                   std::uint32_t frame_kind,
                                                   std::vector<InflatedRun>& out) const {
  const unsigned id_width = element_id_width(classes_);
  const auto visit = [&](const RunView& batch) -> CollectOutcome {
    out.push_back({partition,
                   frame_kind,
                   {batch.bytes.begin(), batch.bytes.end()},
                   batch_records(batch, id_width)});
    return CollectOutcome::not_found();
  };
  ScanOptions options;
  options.frame_kind = frame_kind;
  options.unreadable = UnreadableFrame::Fail;
  auto outcome = scan_partitions_with<Found>(file_, partition, id_width, visit, options);
  if (outcome.is_error()) return fail(outcome.error());
  return {};
}

RvtResult<std::shared_ptr<const std::vector<InflatedRun>>> NativeRecordLookup::runs(
    std::uint32_t frame_kind) const {
  if (const auto kept = kept_.find(frame_kind); kept != kept_.end()) return kept->second;
  auto out = std::make_shared<std::vector<InflatedRun>>();
  const std::vector<InflatedRun>* reused = nullptr;
  if (before_)
    if (const auto kept = before_->kept_.find(frame_kind); kept != before_->kept_.end())
      reused = kept->second.get();
  for (const std::string& partition : partitions_) {
    if (reused && partition != rewritten_) {
      for (const InflatedRun& run : *reused)
        if (run.partition == partition) out->push_back(run);
      continue;
    }
    if (auto scanned = scan_partition(partition, frame_kind, *out); !scanned)
      return fail(scanned.error());
  }
  std::shared_ptr<const std::vector<InflatedRun>> shared = std::move(out);
  if (kept_kind(frame_kind)) kept_.emplace(frame_kind, shared);
  return shared;
}

RvtResult<std::vector<ActiveRecord>> NativeRecordLookup::copies(std::int64_t id,
                                                                std::uint32_t frame_kind) const {
  const std::pair key{id, frame_kind};
  if (const auto found = found_.find(key); found != found_.end()) return found->second;
  // A kind not kept is inflated for this record alone; a file written from
  // another one is searched only in the partition that was rewritten, the
  // others holding the copies found before.
  const std::vector<ActiveRecord>* before = nullptr;
  if (before_ && !kept_kind(frame_kind))
    if (const auto found = before_->found_.find(key); found != before_->found_.end())
      before = &found->second;
  std::shared_ptr<const std::vector<InflatedRun>> all;
  if (before) {
    auto own = std::make_shared<std::vector<InflatedRun>>();
    if (auto scanned = scan_partition(rewritten_, frame_kind, *own); !scanned)
      return fail(scanned.error());
    all = std::move(own);
  } else {
    auto scanned = runs(frame_kind);
    if (!scanned) return fail(scanned.error());
    all = std::move(*scanned);
  }
  std::vector<ActiveRecord> fresh;
  const std::string* last = nullptr;  // the partition of the last copy
  for (const InflatedRun& run : *all) {
    for (const RecordSpan& span : run.records) {
      if (span_element_id(span) != id) continue;
      if (last && *last == run.partition)
        return fail(element_error(id, fmt::format("duplicate native record {} in {}",
                                                  kind_text(frame_kind), run.partition)));
      DecodedRecord record = decode_span(classes_, run.bytes, span);
      if (!decoded_to_body_end(record, span))
        return fail(element_error(id, fmt::format("incomplete native record {} in {}",
                                                  kind_text(frame_kind), run.partition)));
      fresh.push_back({run.partition, std::move(record)});
      last = &run.partition;
    }
  }
  std::vector<ActiveRecord> out;
  if (before) {
    for (const std::string& partition : partitions_) {
      if (partition == rewritten_) {
        for (ActiveRecord& c : fresh) out.push_back(std::move(c));
        continue;
      }
      for (const ActiveRecord& c : *before)
        if (c.partition == partition) out.push_back(c);
    }
  } else {
    out = std::move(fresh);
  }
  if (!kept_kind(frame_kind)) found_.emplace(key, out);
  return out;
}

RvtResult<ActiveRecord> NativeRecordLookup::find(std::int64_t id, std::uint32_t frame_kind) const {
  auto found = copies(id, frame_kind);
  if (!found) return fail(found.error());
  std::vector<ActiveRecord>& candidates = *found;
  if (candidates.empty())
    return fail(
        element_error(id, fmt::format("native record {} was not found", kind_text(frame_kind))));
  if (const auto& delta = globals()) {
    const auto modified = delta->last_modified.find(id);
    if (modified != delta->last_modified.end() && modified->second > delta->greatest_before &&
        modified->second <= delta->greatest_after) {
      for (ActiveRecord& c : candidates)
        if (c.partition == delta->partition) return std::move(c);
      return fail(
          element_error(id, fmt::format("native record {} is missing from active partition {}",
                                        kind_text(frame_kind), delta->partition)));
    }
  }
  if (candidates.size() != 1)
    return fail(element_error(
        id, fmt::format("active floor record {} revision is ambiguous", kind_text(frame_kind))));
  return std::move(candidates.front());
}

RvtResult<ActiveRecord> NativeRecordLookup::element(std::int64_t id) const {
  auto found = find(id, 0x66);
  if (!found) return found;
  const Object* root = found->record.root();
  if (!root || positive_field_element_id(*root, "m_id") != id)
    return fail(element_error(id, "native element archive has a different element ID"));
  return found;
}

}  // namespace quelmar
