#include "quelmar/grep_mesh/graphics_records.hpp"

#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"

namespace quelmar {

RvtResult<void> for_each_graphics_batch(const RvtFile& file, unsigned id_width,
                                        const GraphicsBatchVisitor& visit) {
  ScanOptions options;
  options.frame_kind = kGraphicsFrameKind;
  for (const std::string& stream : partition_stream_names(file)) {
    auto outcome = scan_partitions_with<bool>(
        file, stream, id_width,
        [&](std::span<const std::uint8_t> bytes) {
          const auto records = scan_tagged_records(bytes, id_width);
          visit(bytes, records);
          return ScanOutcome<bool>::not_found();
        },
        options);
    if (outcome.is_error()) return fail(outcome.error());
  }
  return {};
}

}  // namespace quelmar
