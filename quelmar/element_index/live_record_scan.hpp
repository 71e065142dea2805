#pragma once

// The records a reader of single elements takes from a project: the records
// of one frame kind, partition by partition in listing order, without the
// older copies of elements that a later save stored again in another
// partition. Readers that took the first copy met read an element as it was
// before its last change, and a reader that refuses an element met twice
// refused every project saved that way.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

class RvtFile;
struct LiveCopies;

// The records of `run` (tagged records) less those that `copies` shows to
// be older copies in `stream`; all of them without `copies`.
std::vector<RecordSpan> live_record_spans(std::span<const std::uint8_t> run, unsigned id_width,
                                          const LiveCopies* copies, std::uint32_t frame_kind,
                                          std::string_view stream);

// (run bytes, the records to read) → done, or an error that ends the scan.
using LiveRecordVisitor =
    std::function<RvtResult<bool>(std::span<const std::uint8_t>, std::span<const RecordSpan>)>;

// Hands every batch of the file's records of `frame_kind` to `visit` until
// it reports done. An element stored more than once is read from its
// current copy whether the file settles it or not (edits of an unsettled one
// are refused elsewhere). Errors of reading a partition, or of `visit`, end it.
RvtResult<void> scan_live_records(const RvtFile& file, unsigned id_width, std::uint32_t frame_kind,
                                  const LiveRecordVisitor& visit);

}  // namespace quelmar
