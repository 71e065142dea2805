#include "quelmar/grep_mesh/graphics_records.hpp"

#include <memory>
#include <vector>

#include "quelmar/element_index/live_copies.hpp"

#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"

namespace quelmar {

RvtResult<void> for_each_graphics_batch(const RvtFile& file, unsigned id_width,
                                        const GraphicsBatchVisitor& visit) {
  ScanOptions options;
  options.frame_kind = kGraphicsFrameKind;
  // An element stored in more than one partition is handed over from its
  // current copy only, as the extraction and the edits take it.
  std::shared_ptr<const LiveCopies> copies;
  if (auto found = current_copies(file); found && !(*found)->records.empty()) copies = *found;
  for (const std::string& stream : partition_stream_names(file)) {
    auto outcome = scan_partitions_with<bool>(
        file, stream, id_width,
        [&](std::span<const std::uint8_t> bytes) {
          auto records = scan_tagged_records(bytes, id_width);
          if (copies)
            std::erase_if(records, [&](const RecordSpan& span) {
              return copies->older_copy(span.id, kGraphicsFrameKind, stream);
            });
          visit(bytes, records);
          return ScanOutcome<bool>::not_found();
        },
        options);
    if (outcome.is_error()) return fail(outcome.error());
  }
  return {};
}

}  // namespace quelmar
