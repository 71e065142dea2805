/*
 * Sorts the records of a batch by id and class tag, without decoding bodies, and reports through
 * sets and maps the caller passes by reference. State lives only in those containers, so an id met
 * in one batch is still known in the next. The class filter can end a scan early, while the two
 * censuses go through the whole of each batch they get.
 */
#include "quelmar/visitors/record_filters.hpp"

#include "quelmar/access/record_probes.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

ScanOutcome<Found> visit_class_filter_records(ClassFilterContext& context, const RunView& batch) {
  if (context.wanted.empty()) return ScanOutcome<Found>::not_found();
  for (const RecordSpan& span : batch_records(batch, context.id_width)) {
    const auto it = context.wanted.find(span_element_id(span));
    if (it == context.wanted.end()) continue;
    const auto tag = span_class_of(context.classes, batch.bytes, span);
    if (!tag || !context.classes.derives_from(*tag, context.class_tag)) continue;
    // A later record of the same id is ignored, but an id first met under another class stays and
    // can still match.
    context.wanted.erase(it);
    if (context.wanted.empty()) return ScanOutcome<Found>::found({});
  }
  return ScanOutcome<Found>::not_found();
}

void visit_element_header_records(ElementHeaderCensus& census, const RunView& batch) {
  for (const RecordSpan& span : batch_records(batch, census.id_width)) {
    const std::int64_t id = span_element_id(span);
    const auto it = census.seen.find(id);
    if (it == census.seen.end()) continue;
    const std::uint8_t marks = it->second;
    // With a pass_bit of 4, marks of 2 come from another pass and are no repeat, but marks of 6
    // are.
    if ((marks & census.pass_bit) != 0 ||
        record_class_tag(batch.bytes, span) != census.expected_tag) {
      census.suspects.insert(id);
    }
    it->second = static_cast<std::uint8_t>(marks | census.pass_bit);
  }
}

void visit_increment_window_records(IncrementWindowCensus& census, const RunView& batch) {
  for (const RecordSpan& span : batch_records(batch, census.id_width)) {
    if (record_class_tag(batch.bytes, span) != census.class_tag) continue;
    const std::int64_t id = span_element_id(span);
    const auto inc = census.increments.find(id);
    if (inc == census.increments.end()) continue;
    if (!(census.first < inc->second && inc->second <= census.last)) continue;
    // The assignment replaces older marks, so 4 becomes 1.
    const auto [seen, inserted] = census.seen.insert_or_assign(id, std::uint8_t{1});
    (void)seen;
    if (!inserted) census.suspects.insert(id);
  }
}

}  // namespace quelmar
