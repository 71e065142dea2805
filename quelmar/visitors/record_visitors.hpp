#pragma once

// What every record visitor shares. A visitor is handed one batch (a run of
// whole element records of one frame kind, as the partition scan joins them),
// finds the records in it, keeps the ones it wants and adds what it learns to
// containers its caller owns; outputs are only added to, never cleared.
//
// The element-id width of a batch is the file's: `element_id_width` of its
// class table (4 bytes up to Revit 2023, 8 from 2024). No visitor assumes a
// width: a 4-byte reading of an 8-byte file finds no record at all, and a
// guard that finds nothing must never look like a guard that found no change.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/partitions/run_scan.hpp"
#include "quelmar/partitions/scan_outcome.hpp"

namespace quelmar {

class RvtFile;
struct ClassTable;
struct DecodedRecord;

// The outcome of a visitor that only collects: it never finds; its errors
// stop the scan.
using CollectOutcome = ScanOutcome<Found>;

// A batch handed over without a scan (tests, captured bytes).
inline RunView batch_of(std::span<const std::uint8_t> bytes, std::uint32_t frame_kind) {
  RunView view;
  view.bytes = bytes;
  view.frame_kind = frame_kind;
  return view;
}

// The records of a batch in batch order: the plain layout for frame kind 101,
// the tagged layout for every other kind.
std::vector<RecordSpan> batch_records(const RunView& batch, unsigned id_width);

// A span's element id as the signed id the maps are keyed by.
inline std::int64_t span_element_id(const RecordSpan& span) {
  return static_cast<std::int64_t>(span.id);
}

// The body's leading class tag when it names a class of the table (tag >= 12
// and its index within the table); none for a body too short for a tag.
std::optional<std::uint16_t> span_class_of(const ClassTable& classes,
                                           std::span<const std::uint8_t> batch,
                                           const RecordSpan& span);

// The body bytes of a span, cut at the batch end.
std::span<const std::uint8_t> span_body(std::span<const std::uint8_t> batch,
                                        const RecordSpan& span);

// A decode that is complete: no error, an object, and the decoder's end at
// the body end.
bool decoded_to_body_end(const DecodedRecord& record, const RecordSpan& span);

// The whole record as element records are decoded (root archive index 2, no
// override lengths).
DecodedRecord decode_span(const ClassTable& classes, std::span<const std::uint8_t> batch,
                          const RecordSpan& span);
// The root and the objects it owns directly; a body too short for its class
// tag gives a record holding only the error.
DecodedRecord decode_span_root(const ClassTable& classes, std::span<const std::uint8_t> batch,
                               const RecordSpan& span);
// The root object of class `tag` alone (no override lengths), read as a
// decode of the whole record reads it; none when it does not decode.
std::optional<Object> decode_span_root_object(const ClassTable& classes,
                                              std::span<const std::uint8_t> batch,
                                              const RecordSpan& span, std::uint16_t tag);

// Scans `frame_kind` in every partition stream of the file, stream by stream
// in listing order, with the file's id width. The first error, or the first
// found value, ends the walk. With `every_frame`, a frame that does not
// inflate fails the walk instead of being left out; otherwise the frames left
// out are summed into the outcome.
template <class T, class Visitor>
ScanOutcome<T> scan_every_partition(const RvtFile& file, unsigned id_width,
                                    std::uint32_t frame_kind, Visitor&& visitor, bool every_frame) {
  ScanOptions options;
  options.frame_kind = frame_kind;
  options.unreadable = every_frame ? UnreadableFrame::Fail : UnreadableFrame::Skip;
  std::uint64_t skipped = 0;
  for (const std::string& stream : partition_stream_names(file)) {
    ScanOutcome<T> outcome = scan_partitions_with<T>(file, stream, id_width, visitor, options);
    skipped += outcome.skipped_frames();
    if (!outcome.is_not_found()) {
      outcome.set_skipped_frames(skipped);
      return outcome;
    }
  }
  ScanOutcome<T> out = ScanOutcome<T>::not_found();
  out.set_skipped_frames(skipped);
  return out;
}

}  // namespace quelmar
