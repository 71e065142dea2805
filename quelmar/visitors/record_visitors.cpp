/*
 * Turns a batch into record spans and offers the guarded steps that visitors build on: reading a
 * span's class tag, cutting out its body and decoding all or part of it. Spans hold offsets into
 * the batch, so each helper must get the same batch bytes the spans came from. Lengths are clamped
 * to the batch end before bytes are taken, so a span that claims too much cannot lead past the
 * buffer.
 */
#include "quelmar/visitors/record_visitors.hpp"

#include "quelmar/access/record_probes.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

std::vector<RecordSpan> batch_records(const RunView& batch, unsigned id_width) {
  // A width other than the file's own would find no record and let every
  // guard pass; callers always take it from the class table.
  QUELMAR_CHECK(id_width == 4 || id_width == 8, "record visitor without the file's id width");
  return batch.frame_kind == kPlainFrameKind ? scan_plain_records(batch.bytes, id_width)
                                             : scan_tagged_records(batch.bytes, id_width);
}

std::optional<std::uint16_t> span_class_of(const ClassTable& classes,
                                           std::span<const std::uint8_t> batch,
                                           const RecordSpan& span) {
  const auto tag = record_class_tag(batch, span);
  if (!tag || *tag < kFirstClassTag) return std::nullopt;
  // The subtraction cannot wrap, because smaller tags were turned away above. With 3 classes in
  // the table, tags 12 to 14 pass and 15 does not.
  if (std::size_t{*tag} - kFirstClassTag >= classes.classes.size()) return std::nullopt;
  return tag;
}

std::span<const std::uint8_t> span_body(std::span<const std::uint8_t> batch,
                                        const RecordSpan& span) {
  // This must come first: for an offset past the end, end - span.offset would wrap to a huge
  // length.
  if (span.offset >= batch.size()) return {};
  const std::uint64_t end = span.clamped_end(batch.size());
  return batch.subspan(span.offset, end - span.offset);
}

// The end is compared with the span's full length, not the clamped one, so a record cut off by the
// batch end does not pass as complete.
bool decoded_to_body_end(const DecodedRecord& record, const RecordSpan& span) {
  return !record.error && !record.objects.empty() && record.end == span.offset + span.len;
}

namespace {
const OverrideLengths kNoOverrideLengths;
}

DecodedRecord decode_span(const ClassTable& classes, std::span<const std::uint8_t> batch,
                          const RecordSpan& span) {
  return decode_element_record(classes, kNoOverrideLengths, batch, span);
}

DecodedRecord decode_span_root(const ClassTable& classes, std::span<const std::uint8_t> batch,
                               const RecordSpan& span) {
  const std::uint64_t end = span.clamped_end(batch.size());
  const auto tag = record_class_tag(batch, span);
  // The two bytes are the class tag, and the root's fields start right after them.
  if (!tag || end < span.offset + 2) {
    DecodedRecord rec;
    rec.error = DecodeError{span.offset, "eof reading 2 bytes"};
    return rec;
  }
  // Cutting the batch at the record's end keeps the decoder out of the next record, and because
  // the front stays in place, offsets still count from the batch start.
  return decode_record_root(classes, kNoOverrideLengths, batch.first(static_cast<std::size_t>(end)),
                            span.offset + 2, *tag, kElementRootIndex);
}

// The caller's tag is used as given; the one stored in the body is skipped without being compared.
std::optional<Object> decode_span_root_object(const ClassTable& classes,
                                              std::span<const std::uint8_t> batch,
                                              const RecordSpan& span, std::uint16_t tag) {
  const std::uint64_t end = span.clamped_end(batch.size());
  std::uint64_t position = span.offset + 2;
  if (end < position) return std::nullopt;
  auto root = decode_standalone_object(classes, kNoOverrideLengths,
                                       batch.first(static_cast<std::size_t>(end)), position, tag);
  if (!root) return std::nullopt;
  return std::move(*root);
}

}  // namespace quelmar
