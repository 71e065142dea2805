#pragma once

// The stored body of one record where a scan of the file found it (see
// record_locations.hpp): only the few frames of its segment are inflated,
// not the frames before them.

#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/element_index/record_locations.hpp"

namespace quelmar {

class RvtFile;

// The body of the record `at` names, from `payload`, the payload of its
// stream (`locations.streams[at.stream]`): its segment's frames inflated and
// joined (a record may cross frame boundaries), then scanned for it. A
// tagged record counts only when its check word matches, as the scan took
// it. MalformedData when the segment's frames are not indexed or the record
// is not where the scan found it; inflating errors pass on.
RvtResult<std::vector<std::uint8_t>> located_record_body(const RvtFile& file,
                                                         std::span<const std::uint8_t> payload,
                                                         const RecordLocations& locations,
                                                         const RecordLocation& at);

// The same, reading from the file only the stored bytes of the record's
// segment (a few frames, where a large project's partition is hundreds of
// megabytes); the whole stream where those do not read on their own.
RvtResult<std::vector<std::uint8_t>> located_record_body(const RvtFile& file,
                                                         const RecordLocations& locations,
                                                         const RecordLocation& at);

}  // namespace quelmar
