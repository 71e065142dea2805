#include "quelmar/grep_mesh/graphics_records.hpp"

#include <memory>
#include <vector>

#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_walk.hpp"

namespace quelmar {

RvtResult<void> for_each_graphics_batch(const RvtFile& file, unsigned id_width,
                                        const GraphicsBatchVisitor& visit) {
  // An element stored in more than one partition is handed over from its
  // current copy only, as the extraction and the edits take it.
  std::shared_ptr<const LiveCopies> copies;
  if (auto found = current_copies(file); found && !(*found)->records.empty()) copies = *found;
  const PartitionRunWalk walk{id_width, {UnreadableFrame::Skip, kGraphicsFrameKind}, {}, nullptr};
  return for_each_partition_run(file, walk, [&](std::string_view stream, const RunView& run) {
    auto records = scan_tagged_records(run.bytes, id_width);
    if (copies)
      std::erase_if(records, [&](const RecordSpan& span) {
        return copies->older_copy(span.id, kGraphicsFrameKind, stream);
      });
    visit(run.bytes, records);
  });
}

}  // namespace quelmar
