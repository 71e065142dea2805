#include "quelmar/native_views/native_sheets.hpp"

#include <algorithm>

#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

bool SheetClassFilter::wants(std::uint16_t tag) const {
  if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return true;
  if (tag < kFirstClassTag) return false;
  const std::size_t index = tag - kFirstClassTag;
  return index < class_flags.size() && class_flags[index] == 1;
}

void visit_native_sheet_records(NativeSheetContext& context, const RunView& batch) {
  const SheetClassFilter& filter = context.reader.class_filter();
  for (const RecordSpan& span : batch_records(batch, element_id_width(context.classes))) {
    const auto tag = span_class_of(context.classes, batch.bytes, span);
    if (!tag || !filter.wants(*tag)) continue;
    const std::int64_t id = span_element_id(span);
    if (context.reader.read_sheet_record_quickly(context.classes, id, span_body(batch.bytes, span),
                                                 *tag))
      continue;
    const std::uint64_t end = span.clamped_end(batch.bytes.size());
    std::uint64_t position = span.offset + 2;
    const auto root =
        decode_standalone_object(context.classes, context.overrides,
                                 batch.bytes.first(static_cast<std::size_t>(end)), position, *tag);
    if (root) context.reader.read_native_sheet(id, *root);
  }
}

RvtResult<void> read_native_sheet_records(const RvtFile& file, NativeSheetContext& context) {
  auto outcome = scan_every_partition<Found>(
      file, element_id_width(context.classes), kElementFrameKind,
      [&](const RunView& run) {
        visit_native_sheet_records(context, run);
        return CollectOutcome::not_found();
      },
      true);
  if (outcome.is_error()) return fail(outcome.error());
  return {};
}

}  // namespace quelmar
