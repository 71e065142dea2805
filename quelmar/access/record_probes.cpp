/*
 * Reads one record span at a time from an inflated payload and answers with a result or with
 * nothing. The functions that decode go through record_bytes first, which reads the class tag and
 * cuts the payload at the record's end. They differ in what they demand of the decode:
 * probe_category_and_box and decode_span_exact refuse one that ended in an error, while
 * probe_group_membership and decode_candidate_record can still answer from what was decoded.
 */
#include "quelmar/access/record_probes.hpp"

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/access/record_values.hpp"
#include "quelmar/base/endian.hpp"

namespace quelmar {

namespace {

// The payload cut at the record's end, so no archive reads past its record.
struct RecordBytes {
  // Begins at the payload's first byte, not the record's, so start and the decoder's end position
  // stay payload offsets.
  std::span<const std::uint8_t> data;
  std::uint64_t start = 0;  // after the class tag
  std::uint16_t tag = 0;
};

std::optional<RecordBytes> record_bytes(std::span<const std::uint8_t> payload,
                                        const RecordSpan& span) {
  const auto tag = record_class_tag(payload, span);
  if (!tag) return std::nullopt;
  const std::uint64_t end = span.clamped_end(payload.size());
  return RecordBytes{payload.first(static_cast<std::size_t>(end)), span.offset + 2, *tag};
}

// Follows the root's box pointer to its first target, an index into record.objects, which is
// checked before use because it may name an object that is not there. The list must hold exactly
// two points, minimum first; anything else gives none, and the caller then reports the element
// without a box.
std::optional<ElementBox> stored_box(const DecodedRecord& record) {
  const auto targets = record.field_pointer_targets(0, "m_pBBox");
  if (targets.empty() || targets.front() >= record.objects.size()) return std::nullopt;
  const ArchiveValue* minmax = record.objects[targets.front()].object.field("m_minmax");
  const auto* list = minmax ? minmax->get_if<av::List>() : nullptr;
  if (!list || list->items.size() != 2) return std::nullopt;
  const auto min = list->items[0].xyz();
  const auto max = list->items[1].xyz();
  if (!min || !max) return std::nullopt;
  return ElementBox{*min, *max};
}

// A null field, or a value that holds no element id, matches no id.
bool id_is(const ArchiveValue* value, std::int64_t id) {
  return value && element_id_of_value(*value) == std::optional<std::int64_t>(id);
}

// A curve element qualifies only as a detail curve of the project that a
// view owns; model curves and a family's own curves are not candidates.
bool is_view_owned_detail_curve(const Object& root) {
  const ArchiveValue* detail = root.field("m_detail");
  const auto* flag = detail ? detail->get_if<av::Bool>() : nullptr;
  if (!flag || !flag->value) return false;
  // A family id of -1 marks a project curve; a curve with family id 7 is refused here.
  if (!id_is(root.field("m_famId"), -1)) return false;
  const ArchiveValue* view = root.field("m_ownerDBViewId");
  const auto view_id = view ? element_id_of_value(*view) : std::nullopt;
  return view_id && *view_id > 0;
}

}  // namespace

std::optional<std::uint16_t> record_class_tag(std::span<const std::uint8_t> payload,
                                              const RecordSpan& span) {
  // The offset is compared before the subtraction, which would wrap for an offset past the end. In
  // a payload of 3 bytes, offset 2 passes that test but leaves 1 byte, too few for a tag.
  if (span.len < 2 || span.offset > payload.size() || payload.size() - span.offset < 2)
    return std::nullopt;
  return load_u16le(payload.data() + span.offset);
}

namespace detail {
std::optional<SelectedSpan> selected_span(std::span<const std::uint8_t> payload,
                                          const RecordSpan& span, bool primary, bool secondary) {
  // Tested first, so an unwanted span is dropped without touching the payload.
  if (!primary && !secondary) return std::nullopt;
  const auto tag = record_class_tag(payload, span);
  if (!tag) return std::nullopt;
  return SelectedSpan{span, *tag, primary, secondary};
}
}  // namespace detail

std::optional<ElementBoxProbe> probe_category_and_box(const RecordPayload& payload,
                                                      const RecordSpan& span) {
  const auto bytes = record_bytes(payload.bytes, span);
  if (!bytes) return std::nullopt;
  const DecodedRecord record = decode_record_root(payload.table, payload.overrides, bytes->data,
                                                  bytes->start, bytes->tag, kElementRootIndex);
  if (record.error || record.objects.empty()) return std::nullopt;
  ElementBoxProbe probe;
  probe.id = span.id;
  // A category outside the 32-bit range is left unset instead of being truncated; the probe still
  // carries the id and box.
  if (const auto category = record_category_id(record);
      category && *category >= INT32_MIN && *category <= INT32_MAX)
    probe.category = static_cast<std::int32_t>(*category);
  probe.bbox = stored_box(record);
  return probe;
}

std::optional<std::pair<std::int64_t, std::int64_t>> probe_group_membership(
    const RecordPayload& payload, const RecordSpan& span, bool family_document) {
  const auto bytes = record_bytes(payload.bytes, span);
  // A larger id would turn negative in the signed cast below.
  if (!bytes || span.id > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  const DecodedRecord record = decode_record(payload.table, payload.overrides, bytes->data,
                                             bytes->start, bytes->tag, kElementRootIndex);
  const auto id = static_cast<std::int64_t>(span.id);
  if (!document_owned_root(record, id, family_document)) return std::nullopt;
  // Two membership cells are as good as none, since neither could be preferred.
  const auto cell = unique_cell_of_class(record, payload.table, "ElementGroupMembership");
  if (!cell) return std::nullopt;
  const auto group = positive_field_element_id(*cell->object, "m_groupId");
  if (!group) return std::nullopt;
  return std::pair{id, *group};
}

// Decodes by the candidate's own class tag; the tag read by record_bytes only shows that the span
// holds one.
std::optional<CandidateRecord> decode_candidate_record(const RecordPayload& payload,
                                                       const RecordCandidate& candidate) {
  const auto bytes = record_bytes(payload.bytes, candidate.span);
  if (!bytes) return std::nullopt;
  if (candidate.class_name == "CurveElem") {
    // A separate position for the root check, so the full decode below starts again at
    // bytes->start.
    std::uint64_t position = bytes->start;
    const auto root = decode_standalone_object(payload.table, payload.overrides, bytes->data,
                                               position, candidate.class_tag);
    if (!root || !is_view_owned_detail_curve(*root)) return std::nullopt;
  }
  return CandidateRecord{candidate.class_name, candidate.span.id,
                         decode_record(payload.table, payload.overrides, bytes->data, bytes->start,
                                       candidate.class_tag, kElementRootIndex)};
}

std::optional<DecodedRecord> decode_span_exact(const ClassTable& table, const RecordSpan& span,
                                               std::span<const std::uint8_t> payload) {
  const auto bytes = record_bytes(payload, span);
  // A body that runs past the payload can never decode to its end.
  if (!bytes || span.len > payload.size() - span.offset) return std::nullopt;
  static const OverrideLengths kNoOverrides;
  DecodedRecord record =
      decode_record(table, kNoOverrides, bytes->data, bytes->start, bytes->tag, kElementRootIndex);
  // A body at offset 100 with length 20 must end at 120; stopping at 119 is refused. The sum
  // cannot overflow, as the length was checked against the bytes after the offset.
  if (record.error || record.end != span.offset + span.len) return std::nullopt;
  return record;
}

}  // namespace quelmar
