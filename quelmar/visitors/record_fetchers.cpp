/*
 * Two visitors look for one id in a batch, and two file-level functions drive them over partition
 * streams. The native fetch stops at the first record of the id, with either the decoded record or
 * an error. The unique fetch never reports found: it leaves its record in a slot and lets the scan
 * go on, since only a full pass can show that there is no second copy. The file functions turn
 * scan errors into failed results and an absent id into an empty optional.
 */
#include "quelmar/visitors/record_fetchers.hpp"

#include <fmt/format.h>

#include "quelmar/access/record_probes.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

RvtError element_error(std::int64_t id, std::string_view text) {
  return RvtError::malformed(fmt::format("element {}: {}", id, text));
}

}  // namespace

ScanOutcome<DecodedRecord> fetch_native_element_record(NativeElementFetch& fetch,
                                                       const RunView& batch) {
  for (const RecordSpan& span : batch_records(batch, fetch.id_width)) {
    if (span_element_id(span) != fetch.wanted_id) continue;
    const auto tag = record_class_tag(batch.bytes, span);
    if (tag) {
      DecodedRecord record = decode_element_record(fetch.classes, {}, batch.bytes, span);
      const Object* root = record.root();
      const ArchiveValue* id_field = root ? root->field("m_id") : nullptr;
      // value_or: g++ 12 takes the engaged test apart from the read and warns
      // of an uninitialised value that cannot be read.
      const auto id = (id_field ? element_id_of_value(*id_field) : std::nullopt).value_or(0);
      // The `id > 0` test matters when the wanted id is 0: a root without a readable "m_id" also
      // gives 0 above and would otherwise pass as a match.
      if (decoded_to_body_end(record, span) && id > 0 && id == fetch.wanted_id) {
        return ScanOutcome<DecodedRecord>::found(std::move(record));
      }
    }
    // The first record of the id settles the scan. If it has no class tag or fails a test above,
    // the fetch ends here and no later copy in the batch is tried.
    return ScanOutcome<DecodedRecord>::failure(
        element_error(fetch.wanted_id, "incomplete native element archive"));
  }
  return ScanOutcome<DecodedRecord>::not_found();
}

CollectOutcome fetch_unique_record(UniqueRecordFetch& fetch, const RunView& batch) {
  for (const RecordSpan& span : batch_records(batch, fetch.id_width)) {
    if (span_element_id(span) != fetch.wanted_id) continue;
    if (fetch.slot.filled) {
      return CollectOutcome::failure(element_error(
          fetch.wanted_id,
          fmt::format("duplicate native record {:#x} in {}", batch.frame_kind, fetch.stream_name)));
    }
    // Set before the decode, whose result may be empty: a first copy that does not decode exactly
    // still counts, so a good second copy is refused as a duplicate and does not quietly take its
    // place.
    fetch.slot.filled = true;
    fetch.slot.record = decode_span_exact(fetch.classes, span, batch.bytes);
  }
  return CollectOutcome::not_found();
}

RvtResult<std::optional<DecodedRecord>> find_element_record(const RvtFile& file,
                                                            const ClassTable& classes,
                                                            std::int64_t id) {
  NativeElementFetch fetch{element_id_width(classes), id, classes};
  // An element stored in more than one partition is read from its current
  // copy, the one edits write (settled or not: every reader shows that one).
  if (auto copies = current_copies(file); copies && id > 0)
    if (const StoredCopies* c = (*copies)->find(static_cast<std::uint64_t>(id), kElementFrameKind);
        c != nullptr) {
      ScanOptions options;
      options.unreadable = UnreadableFrame::Fail;
      // Only the stream of the live copy is scanned. If the id does not turn up there, the answer
      // is none; an older copy in another stream is not used instead.
      auto outcome = scan_partitions_with<DecodedRecord>(
          file, (*copies)->streams[c->live_stream], fetch.id_width,
          [&](const RunView& batch) { return fetch_native_element_record(fetch, batch); }, options);
      if (outcome.is_error()) return fail(outcome.error());
      if (outcome.is_found()) return std::move(outcome.value());
      return std::optional<DecodedRecord>{};
    }
  // Reached when the table of copies could not be had, when the id is not positive (the cast to
  // unsigned above relies on that test), or when the table has no element entry for the id.
  auto outcome = scan_every_partition<DecodedRecord>(
      file, fetch.id_width, kElementFrameKind,
      [&](const RunView& batch) { return fetch_native_element_record(fetch, batch); },
      /*every_frame=*/true);
  if (outcome.is_error()) return fail(outcome.error());
  if (outcome.is_found()) return std::move(outcome.value());
  return std::optional<DecodedRecord>{};
}

RvtResult<std::optional<DecodedRecord>> fetch_unique_record_in(const RvtFile& file,
                                                               const ClassTable& classes,
                                                               std::string_view stream_name,
                                                               std::uint32_t frame_kind,
                                                               std::int64_t id) {
  // The slot is declared before the fetch that refers to it and must live until the scan is over.
  // The outcome below carries errors only; the record itself is taken from the slot.
  UniqueRecordSlot slot;
  UniqueRecordFetch fetch{element_id_width(classes), id, slot, std::string(stream_name), classes};
  ScanOptions options;
  options.frame_kind = frame_kind;
  // A copy in a frame that did not inflate could be the duplicate.
  options.unreadable = UnreadableFrame::Fail;
  auto outcome = scan_partitions_with<Found>(
      file, stream_name, fetch.id_width,
      [&](const RunView& batch) { return fetch_unique_record(fetch, batch); }, options);
  if (outcome.is_error()) return fail(outcome.error());
  return std::move(slot.record);
}

}  // namespace quelmar
