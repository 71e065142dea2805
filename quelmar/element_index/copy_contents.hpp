#pragma once

// Whether the copies of an element a project stores in more than one
// partition hold the same bytes. Many projects write an element unchanged
// into a later partition (every element of a workset saved again, say):
// its copies are then byte for byte the same record in every kind, and
// whichever copy a reader takes it shows the same element.

#include <cstdint>
#include <span>
#include <unordered_set>

namespace quelmar {

class RvtFile;
struct RecordLocations;

// Of `ids` (elements with records in two or more streams of `locations`),
// those whose every kind's records are all found, checked and equal byte for
// byte across the streams that hold them. Only the segments that hold a
// record of those elements are inflated. Nothing here fails: a partition
// that does not read or inflate, or a record that is not where the
// locations say, leaves its elements out (their copies stay unproven).
std::unordered_set<std::uint64_t> elements_with_identical_copies(
    const RvtFile& file, const RecordLocations& locations, std::span<const std::uint64_t> ids);

}  // namespace quelmar
