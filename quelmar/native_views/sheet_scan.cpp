/*
 * Gathers once what a partition scan needs, then drives a visitor over the streams with it. The
 * visitor's bool becomes the scan's found or not-found outcome, so one true ends both the batch
 * scan and the stream loop.
 */
#include "quelmar/native_views/sheet_scan.hpp"

#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar::native_sheet {

namespace {
constexpr std::string_view kPartitionPrefix = "Partitions/";
}

std::optional<SheetScan> prepare_sheet_scan(const quelmar::RvtFile& file) {
  auto classes = quelmar::class_table(file);
  if (!classes) return std::nullopt;
  SheetScan scan;
  scan.classes = std::move(*classes);
  // Read through scan.classes, since the line above has moved the table out of `classes`.
  scan.id_width = quelmar::element_id_width(*scan.classes);
  // The extra character rules out the bare prefix: that has 11 characters, so "Partitions/5" with
  // 12 is kept.
  for (std::string& name : quelmar::partition_stream_names(file))
    if (name.size() >= kPartitionPrefix.size() + 1 && name.starts_with(kPartitionPrefix))
      scan.streams.push_back(std::move(name));
  return scan;
}

std::vector<quelmar::RvtError> scan_sheet_partitions(const quelmar::RvtFile& file,
                                                     const SheetScan& scan,
                                                     const BatchVisit& visit) {
  std::vector<quelmar::RvtError> dropped;
  for (const std::string& stream : scan.streams) {
    auto outcome = quelmar::scan_partitions_with<quelmar::Found>(
        file, stream, scan.id_width, [&](RunBytes batch) {
          return visit(batch) ? quelmar::ScanOutcome<quelmar::Found>::found({})
                              : quelmar::ScanOutcome<quelmar::Found>::not_found();
        });
    // Nothing is rolled back here: what the visitor took in before the failure stays with it.
    if (outcome.is_error()) {
      dropped.push_back(outcome.error());
      continue;
    }
    if (outcome.is_found()) break;
  }
  return dropped;
}

}  // namespace quelmar::native_sheet
