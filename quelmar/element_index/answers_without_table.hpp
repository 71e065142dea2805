#pragma once

// For an open, which needs the file's element id set and its current
// copies but never the element table itself: the very answers
// element_id_set and current_copies give, cached in the file as they cache
// them, but made (where the file holds none yet) from a table read for the
// answer alone, which the file does not keep. The table is its stored,
// unframed and inflated bytes, over ten times its stored stream; kept in
// the file by the open's first reads, it was held through the whole open
// and was part of its peak on small projects. An edit reads and keeps it
// when it comes, and readers that go on to edit keep asking element_id_set
// and current_copies, so that the edit takes the table they read.

#include <cstddef>
#include <memory>

#include "quelmar/base/error.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/partitions/held_frames.hpp"

namespace quelmar {

class RvtFile;

RvtResult<std::shared_ptr<const ElementIdSet>> element_id_set_leaving_table(const RvtFile& file);
// With `held`, the partitions the scan for the copies inflates (where no
// copies are cached yet) are kept there, as its budget allows, for the
// open's walk over them (see HeldFrames).
RvtResult<std::shared_ptr<const LiveCopies>> current_copies_leaving_table(
    const RvtFile& file, HeldFrames* held = nullptr);

// How many ids the table lists (ElementTable::ids: not always the set's
// size, which counts an entry's repeated id alone), cached in the file: the
// copies' test of whether partitions may share elements compares it with
// their element counts. Noted by element_id_set_leaving_table from the table
// it reads, so that the open, which asks for both, reads the table once.
RvtResult<std::size_t> listed_id_count_leaving_table(const RvtFile& file);

}  // namespace quelmar
