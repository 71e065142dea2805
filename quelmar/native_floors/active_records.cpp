#include "quelmar/native_floors/active_records.hpp"

#include <fmt/format.h>

#include "quelmar/archive/field_values.hpp"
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

const std::optional<AppendedPartitionDelta>& NativeRecordLookup::globals() const {
  if (!globals_) globals_.emplace(appended_partition_delta(file_, classes_, partitions_));
  return *globals_;
}

RvtResult<ActiveRecord> NativeRecordLookup::find(std::int64_t id, std::uint32_t frame_kind) const {
  const unsigned id_width = element_id_width(classes_);
  std::vector<ActiveRecord> candidates;
  for (const std::string& partition : partitions_) {
    std::optional<DecodedRecord> found;
    const auto visit = [&](const RunView& batch) -> CollectOutcome {
      for (const RecordSpan& span : batch_records(batch, id_width)) {
        if (span_element_id(span) != id) continue;
        if (found) {
          return CollectOutcome::failure(element_error(
              id,
              fmt::format("duplicate native record {} in {}", kind_text(frame_kind), partition)));
        }
        DecodedRecord record = decode_span(classes_, batch.bytes, span);
        if (!decoded_to_body_end(record, span)) {
          return CollectOutcome::failure(element_error(
              id,
              fmt::format("incomplete native record {} in {}", kind_text(frame_kind), partition)));
        }
        found = std::move(record);
      }
      return CollectOutcome::not_found();
    };
    ScanOptions options;
    options.frame_kind = frame_kind;
    options.unreadable = UnreadableFrame::Fail;
    auto outcome = scan_partitions_with<Found>(file_, partition, id_width, visit, options);
    if (outcome.is_error()) return fail(outcome.error());
    if (found) candidates.push_back({partition, std::move(*found)});
  }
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
