/*
 * Both functions walk a batch's records, decode those still wanted and move each id from the
 * wanted set into the results, returning true once nothing is left to find.
 */
#include "src/app/native_sheet/record_fetchers.hpp"

#include <utility>

namespace dorvek::native_sheet {

bool fetch_decoded_records(FetchRecordsContext& context, RunBytes batch) {
  if (context.wanted.empty()) return true;
  for (const RecordSpan& span : batch_records(batch, context.id_width)) {
    const std::int64_t id = span_id(span);
    if (!context.wanted.contains(id)) continue;
    DecodedRecord record = decode_span(context.classes, batch, span);
    // A copy whose root names another element is not this element's record.
    if (!identified_root(record, id)) continue;
    context.records.insert_or_assign(id, std::move(record));
    // Later copies of this id are now skipped undecoded. A copy refused above leaves the id
    // wanted, so another span or batch can still supply it.
    context.wanted.erase(id);
  }
  return context.wanted.empty();
}

bool fetch_root_objects(FetchRootsContext& context, RunBytes batch) {
  if (context.wanted.empty()) return true;
  for (const RecordSpan& span : batch_records(batch, context.id_width)) {
    const std::int64_t id = span_id(span);
    if (!context.wanted.contains(id)) continue;
    DecodedRecord record = decode_span_root(context.classes, batch, span);
    if (!identified_root(record, id)) continue;
    // Keeps the root object alone, moved out of a record that is then discarded.
    context.objects.insert_or_assign(id, std::move(record.objects.front().object));
    context.wanted.erase(id);
  }
  return context.wanted.empty();
}

}  // namespace dorvek::native_sheet
