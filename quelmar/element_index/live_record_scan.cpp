/*
 * Walks the partition streams in turn, cuts each run of bytes into records, drops those the file's
 * current copies show to be older, and hands the rest to the visitor until it is done or an error
 * comes up.
 */
#include "quelmar/element_index/live_record_scan.hpp"

#include <memory>
#include <string>

#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {

std::vector<RecordSpan> live_record_spans(std::span<const std::uint8_t> run, unsigned id_width,
                                          const LiveCopies* copies, std::uint32_t frame_kind,
                                          std::string_view stream) {
  std::vector<RecordSpan> spans = scan_tagged_records(run, id_width);
  if (copies && !copies->records.empty())
    std::erase_if(spans, [&](const RecordSpan& span) {
      // With element 9 in Partitions/5 and Partitions/7 and the latter current, its span goes from
      // a run of 5 and stays in one of 7; an id stored once stays in either.
      return copies->older_copy(span.id, frame_kind, stream);
    });
  return spans;
}

RvtResult<void> scan_live_records(const RvtFile& file, unsigned id_width, std::uint32_t frame_kind,
                                  const LiveRecordVisitor& visit) {
  // Without readable record locations nothing shows a copy to be older, so
  // every record is read, as from a file that stores each element once.
  std::shared_ptr<const LiveCopies> copies;
  if (auto found = current_copies(file)) copies = std::move(*found);
  ScanOptions options;
  options.frame_kind = frame_kind;
  for (const std::string& stream : partition_stream_names(file)) {
    bool done = false;
    auto outcome = scan_partitions_with<Found>(
        file, stream, id_width,
        [&](std::span<const std::uint8_t> run) -> ScanOutcome<Found> {
          const auto spans = live_record_spans(run, id_width, copies.get(), frame_kind, stream);
          // The visitor is called even when every span of the run was dropped, so it must accept
          // an empty list.
          auto step = visit(run, spans);
          if (!step) return ScanOutcome<Found>::failure(std::move(step.error()));
          done = *step;
          return done ? ScanOutcome<Found>::found({}) : ScanOutcome<Found>::not_found();
        },
        options);
    if (outcome.is_error()) return fail(outcome.error());
    // The found outcome concerns this stream alone; without the flag the next partition would
    // still be scanned.
    if (done) break;
  }
  return {};
}

}  // namespace quelmar
