#include "quelmar/native_views/native_sheets.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/partitions/partition_walk.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"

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
    if (context.copies && context.copies->older_copy(span.id, batch.frame_kind, context.stream))
      continue;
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
  // Without readable record locations nothing shows a copy to be older, and
  // every record is read, as from a file that stores each element once.
  std::shared_ptr<const LiveCopies> copies;
  if (auto found = current_copies(file)) copies = std::move(*found);
  context.copies = copies.get();
  const PartitionRunWalk walk{
      element_id_width(context.classes), {UnreadableFrame::Fail, kElementFrameKind}, {}, nullptr};
  RvtResult<void> read =
      for_each_partition_run(file, walk, [&](std::string_view stream, const RunView& run) {
        context.stream = stream;
        visit_native_sheet_records(context, run);
      });
  context.copies = nullptr;
  context.stream = {};
  return read;
}

}  // namespace quelmar
