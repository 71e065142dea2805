#pragma once

// Copies of an element: the commit runs an edit that carries a
// `new_record_id` on a decoded copy of the source element's record and
// writes the result as a new record under that id. These wrappers make such
// an edit a true copy: before the edit's own change runs, the source id is
// renewed throughout the copied objects, and a copy that would still name
// its source anywhere is refused.

#include <cstdint>
#include <vector>

#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// Renews `source_id` as `new_id` in every object of the record
// (`renew_ids_in_copied_objects`), then runs `wrapped`. The changed
// positions are the renewal's followed by the wrapped function's (each
// once); the first refusal is returned.
RecordEditFn copy_edit_wrapper(RecordEditFn wrapped, std::int64_t source_id, std::int64_t new_id);

// The edits of a move turned into the edits that create the moved copy:
// same number and order, labels and record kinds kept, `new_record_id` =
// `new_id`, each function wrapped by `copy_edit_wrapper`. Never fails.
std::vector<RecordEdit> copy_edits_from_move_edits(std::vector<RecordEdit> move_edits,
                                                   std::int64_t new_id, std::int64_t source_id);

}  // namespace quelmar
