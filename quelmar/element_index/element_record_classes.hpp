#pragma once

// The class of an element as the file stores it, looked up by id when a
// reader needs it instead of being kept for every record of an open file.

#include <cstdint>
#include <map>
#include <span>

#include "quelmar/base/error.hpp"

namespace quelmar {

class RvtFile;

// The class tag of each of `ids` (its element record's first word) whose
// element record the file holds; the other ids are left out. An element
// stored in more than one partition takes the class of its first copy in
// stream and frame order, as an open's scan takes it. Found through the
// file's record locations (`record_locations`: one scan of every partition
// on first use, kept with the file, the one saves use), then only the stored
// frames of the asked records' segments are read and inflated. Reading and
// inflating errors pass on.
RvtResult<std::map<std::int64_t, std::uint16_t>> element_record_classes(
    const RvtFile& file, std::span<const std::int64_t> ids);

}  // namespace quelmar
