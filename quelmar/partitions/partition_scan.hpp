#pragma once

// The batched element scan of ONE partition stream, through which most
// readers of the library walk element records. It answers from the record
// capture when it may, reads a stream no larger than max_stream_bytes whole
// and streams a larger one frame by frame, and in both cases hands the
// visitor joined runs of kind-102 element records (run_scan.hpp).
//
// A visitor is called with the run bytes (std::span<const std::uint8_t>) or
// with the whole RunView, and returns a ScanOutcome<T>: found ends the scan
// with the value, an error ends it with the error, not_found goes on.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/run_scan.hpp"
#include "quelmar/partitions/scan_outcome.hpp"

namespace quelmar {

class RvtFile;
class RecordCapture;
struct ClassTable;

struct ScanOptions {
  // On the whole-stream path a frame that does not inflate is left out and
  // counted in the outcome; guards that must see every record choose Fail.
  // The streamed path always fails on such a frame.
  UnreadableFrame unreadable = UnreadableFrame::Skip;
  std::uint32_t frame_kind = kElementFrameKind;
};

// The width of element ids in the file's records: 4 when the class table
// stores 32-bit ids, else 8 (Revit 2024 and later).
unsigned element_id_width(const ClassTable& classes);

// The partition streams of a file in listing order ("Partitions/" and a name).
std::vector<std::string> partition_stream_names(const RvtFile& file);

// Whether a scan for `wanted_classes` may answer from the capture: every
// name is a captured class (an empty list counts).
bool capture_serves(std::span<const std::string_view> wanted_classes);

// The non-template core: answers from `capture` when it serves the wanted
// classes and holds the stream, else picks the path by the stream's size.
RvtResult<RunScanStats> scan_partition_runs(const RvtFile& file, std::string_view stream_name,
                                            unsigned id_width,
                                            std::span<const std::string_view> wanted_classes,
                                            const RecordCapture* capture,
                                            const ScanOptions& options, const RunVisitor& visitor);

namespace detail {

template <class T, class Visitor>
RunVisitor adapt_visitor(Visitor& visitor, std::optional<T>& found) {
  return [&visitor, &found](const RunView& run) -> RvtResult<VisitStep> {
    ScanOutcome<T> outcome = [&] {
      if constexpr (std::is_invocable_v<Visitor&, const RunView&>) {
        return visitor(run);
      } else {
        return visitor(run.bytes);
      }
    }();
    if (outcome.is_error()) return fail(outcome.error());
    if (outcome.is_found()) {
      found.emplace(std::move(outcome.value()));
      return VisitStep::Stop;
    }
    return VisitStep::Continue;
  };
}

template <class T>
ScanOutcome<T> outcome_of(RvtResult<RunScanStats> stats, std::optional<T>& found) {
  if (!stats) return ScanOutcome<T>::failure(std::move(stats.error()));
  auto out = found ? ScanOutcome<T>::found(std::move(*found)) : ScanOutcome<T>::not_found();
  out.set_skipped_frames(stats->skipped_frames);
  return out;
}

}  // namespace detail

// Cache-aware form.
template <class T, class Visitor>
ScanOutcome<T> scan_partitions_with(const RvtFile& file, std::string_view stream_name,
                                    unsigned id_width,
                                    std::span<const std::string_view> wanted_classes,
                                    const RecordCapture* capture, Visitor&& visitor,
                                    const ScanOptions& options = {}) {
  std::optional<T> found;
  const RunVisitor adapted = detail::adapt_visitor<T>(visitor, found);
  return detail::outcome_of<T>(
      scan_partition_runs(file, stream_name, id_width, wanted_classes, capture, options, adapted),
      found);
}

// Plain form: never answers from the capture.
template <class T, class Visitor>
ScanOutcome<T> scan_partitions_with(const RvtFile& file, std::string_view stream_name,
                                    unsigned id_width, Visitor&& visitor,
                                    const ScanOptions& options = {}) {
  return scan_partitions_with<T>(file, stream_name, id_width, {}, nullptr,
                                 std::forward<Visitor>(visitor), options);
}

// For guards that must not pass on a partial view: a scan that left frames
// out becomes DecompressionFailed "partition '{}': {} frame(s) did not inflate".
template <class T>
ScanOutcome<T> require_every_frame(ScanOutcome<T> outcome, std::string_view stream_name);
RvtError skipped_frames_error(std::string_view stream_name, std::uint64_t skipped);

template <class T>
ScanOutcome<T> require_every_frame(ScanOutcome<T> outcome, std::string_view stream_name) {
  if (outcome.is_error() || outcome.skipped_frames() == 0) return outcome;
  return ScanOutcome<T>::failure(skipped_frames_error(stream_name, outcome.skipped_frames()));
}

}  // namespace quelmar
