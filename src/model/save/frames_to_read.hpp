#pragma once

// Which frames a read of a few elements of the written file must walk: the
// frames the save rebuilt, and the record segments that hold one of those
// elements (or mention one of the changed ones). A segment the save kept
// byte for byte in place and that holds none of them gives the read nothing
// it keeps, so it is neither inflated nor scanned: on a project whose
// partition holds tens of megabytes that walk is most of the read-back.

#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "quelmar/ifc/partition_conversion.hpp"

namespace quelmar {
struct RecordLocations;
}

namespace dorvek {

// Of one partition stream the save rewrote: where each of its frames lies
// in the written stream, and which of them are the opened file's frames,
// byte for byte in the same place (none where the writer changed the
// stream's frame count or the opened file's locations do not describe it).
struct RewrittenFrames {
  std::string stream;
  std::vector<std::uint64_t> written_offsets;  // member offset of each frame
  std::vector<bool> kept;
};

// Per stream of `streams`, the member offsets of the frames to walk for a
// read of `wanted`, where the opened file's `locations` tell its segments;
// `mentioned` also pulls in the segments whose bytes hold one of its ids.
// A stream of `streams` the written file keeps unchanged is listed in
// `rewritten` nowhere and taken as kept whole. A stream left out of the
// result is walked whole: one the locations do not describe, or whose
// frames all need walking.
quelmar::FramesWalked frames_to_read(const std::vector<std::string>& streams,
                                     const std::vector<RewrittenFrames>& rewritten,
                                     const quelmar::RecordLocations& locations,
                                     const std::unordered_set<std::int64_t>& wanted,
                                     const std::set<std::uint64_t>& mentioned);

}  // namespace dorvek
