/*
 * Finds the stored record of one element in the project's partitions and hands it back decoded.
 * The public reader checks the id, then picks where to look: the partition that the index of
 * current copies names for the id, or a scan over the partitions when the index has no entry.
 * Either scan passes its batches to `fetch`, which settles on the first record with the wanted id,
 * so a bad record gives an error and no later copy is tried.
 */
#include "quelmar/native_rect_openings/native_element_record.hpp"

#include <fmt/format.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

RvtError element_error(std::int64_t id, std::string_view text) {
  return RvtError::malformed(fmt::format("element {}: {}", id, text));
}

// The first record of `id` in the batch, decoded; a record that does not
// decode, or whose root names another element, ends the scan.
ScanOutcome<DecodedRecord> fetch(const ClassTable& classes, unsigned width, std::int64_t id,
                                 const RunView& batch) {
  for (const RecordSpan& span : batch_records(batch, width)) {
    if (span_element_id(span) != id) continue;
    DecodedRecord record = decode_span(classes, batch.bytes, span);
    const Object* root = record.root();
    const ArchiveValue* id_field = root ? root->field("m_id") : nullptr;
    // A missing or unreadable `m_id` becomes 0, which cannot equal `id` because the caller has
    // refused ids below 1.
    const auto named = (id_field ? element_id_of_value(*id_field) : std::nullopt).value_or(0);
    // A stop at a blob counts as whole only when the decoder reported no error along with it.
    const bool whole =
        decoded_to_body_end(record, span) || (record.stopped_at_blob && !record.error);
    if (root && whole && named == id) return ScanOutcome<DecodedRecord>::found(std::move(record));
    return ScanOutcome<DecodedRecord>::failure(
        element_error(id, "incomplete native element archive"));
  }
  return ScanOutcome<DecodedRecord>::not_found();
}

}  // namespace

RvtResult<DecodedRecord> read_native_element_record(const RvtFile& file, const ClassTable& classes,
                                                    std::int64_t id) {
  if (id < 1) return fail(element_error(id, "expected a project element ID"));
  const unsigned width = element_id_width(classes);
  const auto visit = [&](const RunView& batch) { return fetch(classes, width, id, batch); };
  ScanOutcome<DecodedRecord> outcome = ScanOutcome<DecodedRecord>::not_found();
  auto copies = current_copies(file);
  if (!copies) return fail(copies.error());
  if (const StoredCopies* c = (*copies)->find(static_cast<std::uint64_t>(id), kElementFrameKind)) {
    ScanOptions options;
    // Without this a frame that cannot be read could hide the record and be reported as "was not
    // found".
    options.unreadable = UnreadableFrame::Fail;
    outcome = scan_partitions_with<DecodedRecord>(file, (*copies)->streams[c->live_stream], width,
                                                  visit, options);
  } else {
    outcome = scan_every_partition<DecodedRecord>(file, width, kElementFrameKind, visit, true);
  }
  if (outcome.is_error()) return fail(outcome.error());
  if (!outcome.is_found()) return fail(element_error(id, "native element record was not found"));
  return std::move(outcome.value());
}

}  // namespace quelmar
